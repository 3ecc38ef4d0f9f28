// Reading a file in another format than GeoJSON where the user layers'
// features are kept: its bytes (and those of the files chosen with it) with
// progress, the reader of its format, then, from the FeatureCollection it
// yields, everything a GeoJSON file gets: positions in a grid the file states
// converted to WGS 84 (a file in metres that states none is refused as a
// GeoJSON one is, for the grid offer), the rules of geojson.ts, the
// statistics and the stored form. What the preview shows of the file itself (format, encoding, layers,
// first names) is handed over just before the statistics.
import {
  MAX_IMPORT_BYTES,
  computeImportStats,
  crsError,
  featureName,
  isCoordinateSystemRefusal,
  tooLargeError,
  validateGeoJson,
  type FeatureCollection,
} from '../geojson';
import { convertToWgs84, gridProjection } from '../gridConvert';
import { encodeBody } from '../layerBody';
import { declaredGridRefusal } from '../gridRefusal';
import { gridById } from '../grids';
import { CoordinateRefusal, readBytes, type LayerFileRead, type ReadSteps } from '../readFile';
import type { ReadRequest } from '../worker/protocol';
import type { FileFormat, FormatChoice, FormatFile, FormatRead, RawFeature, SourceInfo } from './formatRead';
import { formatOfName } from './fileKinds';
import { readFormat } from './readFormat';

/** Names shown in the preview. */
const PREVIEW_NAMES = 5;

export interface ForeignSteps extends ReadSteps {
  source?(info: SourceInfo): void;
}

/** The format of the file asked to be read, or null when it is GeoJSON. */
export async function requestFormat(request: ReadRequest): Promise<FileFormat | null> {
  if (!request.name) return null;
  let first: number | undefined;
  if (request.name.toLowerCase().endsWith('.txt')) {
    first = firstCharacter(new Uint8Array(request.file instanceof Blob ? await request.file.slice(0, 256).arrayBuffer() : request.file.slice(0, 256)));
  }
  return formatOfName(request.name, first);
}

/** The first byte of a text that is not white space or a byte-order mark. */
function firstCharacter(bytes: Uint8Array): number | undefined {
  return bytes.subarray(0, 256).find((b) => b !== 0x20 && b !== 0x0a && b !== 0x0d && b !== 0x09 && b !== 0xef && b !== 0xbb && b !== 0xbf);
}

async function bytesOf(file: Blob | ArrayBuffer): Promise<Uint8Array> {
  return new Uint8Array(file instanceof Blob ? await file.arrayBuffer() : file);
}

/**
 * The collection validated, in WGS 84: converted from the grid the file
 * states (or the user chose for it), refused by a system it names that we do
 * not convert; positions in metres under no stated grid are a
 * CoordinateRefusal, for the grid offer where the file was read.
 */
async function inWgs84(read: FormatRead, choice: FormatChoice, about: SourceInfo): Promise<{ collection: FeatureCollection; about: SourceInfo }> {
  const stated = read.stated;
  if (stated?.kind === 'grid') {
    const projection = await gridProjection(stated.grid);
    // A .prj that does not hold for the positions is refused for what is wrong, not taken at its word.
    const refusal = declaredGridRefusal(read.collection, projection, 'prj');
    if (refusal) throw refusal;
    return { collection: convertToWgs84(read.collection, projection), about: { ...about, grid: stated.grid.id } };
  }
  const chosen = stated?.kind === 'other' ? undefined : gridById(choice.grid);
  if (chosen) {
    return { collection: convertToWgs84(read.collection, await gridProjection(chosen)), about: { ...about, chosenGrid: chosen.id } };
  }
  try {
    return { collection: validateGeoJson(read.collection), about };
  } catch (e) {
    if (!isCoordinateSystemRefusal(e)) throw e;
    // Positions that are not degrees, in a system the file names and we do not convert.
    if (stated?.kind === 'other') throw crsError(stated.name);
    throw new CoordinateRefusal((e as Error).message, read.collection, about);
  }
}

function previewNames(collection: { features: readonly RawFeature[] }): string[] {
  const names: string[] = [];
  for (const f of collection.features) {
    const name = featureName(f, '');
    if (name && !names.includes(name)) names.push(name);
    if (names.length === PREVIEW_NAMES) break;
  }
  return names;
}

/** Reads the file of another format, as readLayerFile reads a GeoJSON file. */
export async function readForeignFile(request: ReadRequest, format: FileFormat, steps: ForeignSteps): Promise<LayerFileRead> {
  const companions = request.companions ?? [];
  const total = companions.reduce((sum, c) => sum + (c.file instanceof Blob ? c.file.size : c.file.byteLength), 0);
  const size = Math.max(request.size, request.file instanceof Blob ? request.file.size : request.file.byteLength);
  if (!(size + total <= MAX_IMPORT_BYTES)) throw tooLargeError();
  const files: FormatFile[] = [
    { name: request.name ?? '', bytes: request.file instanceof Blob ? await readBytes(request.file, steps) : new Uint8Array(request.file) },
  ];
  for (const c of companions) files.push({ name: c.name, bytes: await bytesOf(c.file) });
  steps.progress('read', 1);
  steps.live();
  const read = await readFormat(format, files, request.choice ?? {});
  steps.live();
  steps.progress('check', 0.5);
  const about: SourceInfo = {
    format,
    encoding: read.encoding,
    layers: read.layers,
    layer: read.layer,
    wgs84: read.stated?.kind === 'wgs84',
    names: previewNames(read.collection),
  };
  const { collection, about: told } = await inWgs84(read, request.choice ?? {}, about);
  steps.live();
  steps.source?.(told);
  steps.stats(computeImportStats(collection));
  steps.live();
  const count = collection.features.length;
  const body = encodeBody(collection, (done) => steps.progress('store', count ? done / count : 1));
  return { features: collection.features, body };
}
