// KML (globe viewers), KMZ (a zipped KML) and GPX (GPS tracks): XML in WGS 84
// degrees by definition. The text is decoded here (UTF-8 as a rule, a
// legacy Vietnamese encoding when the bytes say so), parsed without a page
// (this runs in a worker) and turned into GeoJSON.
import { DOMParser } from '@xmldom/xmldom';
import { gpx, kml } from '@tmcw/togeojson';
import { GeoJsonError } from '../geojson';
import { extensionOf, type FormatChoice, type FormatFile, type FormatRead, type RawFeature } from './formatRead';
import { unzipEntries } from './readerHelpers';
import { decodeText, detectEncoding } from './textEncodings';

const KML_NOT_XML = 'Tệp KML không phải XML hợp lệ.';
const GPX_NOT_XML = 'Tệp GPX không phải XML hợp lệ.';
const KMZ_WITHOUT_KML = 'Tệp KMZ không chứa tệp KML nào (thường là doc.kml).';

/** Properties the converter adds for drawing styles and GPX bookkeeping, not data of the file. */
const STYLE_KEYS = /^(styleUrl|styleHash|styleMap|stroke|stroke-opacity|stroke-width|fill|fill-opacity|icon|icon-scale|icon-color|icon-opacity|label-scale|label-color|label-opacity|icon-offset|icon-offset-units|_gpxType|coordinateProperties|visibility)$/;

function parseXml(bytes: Uint8Array, choice: FormatChoice, refusal: string) {
  const encoding = choice.encoding ?? detectEncoding(bytes);
  // The declaration's encoding no longer holds once the text is decoded.
  const text = decodeText(bytes, encoding).replace(/^\uFEFF?\s*<\?xml[^>]*\?>/, '');
  let failed = false;
  let doc;
  try {
    doc = new DOMParser({
      onError: (level) => {
        if (level !== 'warning') failed = true;
      },
    }).parseFromString(text, 'text/xml');
  } catch {
    failed = true;
  }
  if (failed || !doc?.documentElement) throw new GeoJsonError(refusal);
  return { doc, encoding };
}

function cleaned(features: { properties: Record<string, unknown> | null; geometry: unknown }[]): RawFeature[] {
  return features.map((f) => {
    const properties: Record<string, unknown> = {};
    for (const [key, value] of Object.entries(f.properties ?? {})) if (!STYLE_KEYS.test(key)) properties[key] = value;
    return { type: 'Feature', properties, geometry: f.geometry as RawFeature['geometry'] };
  });
}

export async function readKml(file: FormatFile, choice: FormatChoice): Promise<FormatRead> {
  const { doc, encoding } = parseXml(file.bytes, choice, KML_NOT_XML);
  if (doc.documentElement!.localName !== 'kml') throw new GeoJsonError(KML_NOT_XML);
  const collection = kml(doc as unknown as Document);
  return { collection: { type: 'FeatureCollection', features: cleaned(collection.features) }, stated: { kind: 'wgs84' }, encoding };
}

export async function readKmz(file: FormatFile, choice: FormatChoice): Promise<FormatRead> {
  const entries = await unzipEntries(file.bytes, (name) => extensionOf(name) === 'kml');
  // The main document is doc.kml at the top, else the first KML in the archive.
  const main = entries.find((e) => e.name.toLowerCase() === 'doc.kml') ?? entries.sort((a, b) => a.name.localeCompare(b.name))[0];
  if (!main) throw new GeoJsonError(KMZ_WITHOUT_KML);
  return readKml(main, choice);
}

export async function readGpx(file: FormatFile, choice: FormatChoice): Promise<FormatRead> {
  const { doc, encoding } = parseXml(file.bytes, choice, GPX_NOT_XML);
  if (doc.documentElement!.localName !== 'gpx') throw new GeoJsonError(GPX_NOT_XML);
  const collection = gpx(doc as unknown as Document);
  return { collection: { type: 'FeatureCollection', features: cleaned(collection.features) }, stated: { kind: 'wgs84' }, encoding };
}
