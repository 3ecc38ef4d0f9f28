// Shapefiles: a zip holding one or several, or the loose files chosen
// together (.shp with its .dbf, and the .prj, .cpg and .shx beside them).
// Shapes and records are read by the Shapefile library; the attribute texts
// are decoded here, in the encoding the .cpg names, the user picked, or the
// bytes suggest. The .prj says which grid the positions are in.
import array from 'array-source';
import readDbf from 'shapefile/dbf/index.js';
import readShp from 'shapefile/shp/index.js';
import { GeoJsonError } from '../geojson';
import { baseNameOf, extensionOf, type FormatChoice, type FormatFile, type FormatRead, type RawFeature } from './formatRead';
import { unzipEntries } from './readerHelpers';
import { crsOfPrj } from './prj';
import { decodeText, detectEncoding, encodingOfCpg, type TextEncoding } from './textEncodings';

const ZIP_WITHOUT_SHP = 'Tệp nén không chứa Shapefile nào (không có tệp .shp).';

function withoutDbf(shp: string): string {
  return `Thiếu tệp “${baseNameOf(shp)}.dbf” đi kèm “${baseNameOf(shp)}.shp” (bảng thuộc tính). Hãy chọn hoặc thả các tệp .shp, .dbf, .shx, .prj cùng lúc, hoặc nén chúng thành một tệp .zip.`;
}

function broken(name: string): string {
  return `Không đọc được “${name}”: tệp bị hỏng hoặc bị cắt cụt.`;
}

const PARTS = new Set(['shp', 'dbf', 'prj', 'cpg', 'shx']);

/** The files of one Shapefile, by extension. */
type ShapefileParts = Partial<Record<'shp' | 'dbf' | 'prj' | 'cpg', FormatFile>> & { name: string };

/** The Shapefiles among the files, each named by its .shp (without folders unless two share a name). */
export function groupShapefiles(files: readonly FormatFile[]): ShapefileParts[] {
  const groups = new Map<string, ShapefileParts>();
  for (const file of files) {
    const ext = extensionOf(file.name);
    if (!PARTS.has(ext) || ext === 'shx') continue;
    const key = file.name.slice(0, file.name.length - ext.length - 1).toLowerCase();
    let group = groups.get(key);
    if (!group) groups.set(key, (group = { name: '' }));
    group[ext as 'shp' | 'dbf' | 'prj' | 'cpg'] = file;
  }
  const shapefiles = [...groups.values()].filter((g) => g.shp).sort((a, b) => a.shp!.name.localeCompare(b.shp!.name));
  const bases = shapefiles.map((g) => baseNameOf(g.shp!.name));
  shapefiles.forEach((g, i) => {
    g.name = bases.indexOf(bases[i]) !== bases.lastIndexOf(bases[i]) ? g.shp!.name.replace(/\.shp$/i, '') : bases[i];
  });
  return shapefiles;
}

/** The part of a .dbf after its header: the records, whose texts tell their encoding. */
function dbfRecords(bytes: Uint8Array): Uint8Array {
  if (bytes.length < 32) return bytes.subarray(0, 0);
  const headerLength = bytes[8] | (bytes[9] << 8);
  return bytes.subarray(Math.min(headerLength, bytes.length));
}

async function readOne(parts: ShapefileParts, choice: FormatChoice): Promise<{ features: RawFeature[]; encoding: TextEncoding }> {
  const shpFile = parts.shp!;
  const dbfFile = parts.dbf;
  if (!dbfFile) throw new GeoJsonError(withoutDbf(shpFile.name));
  const cpg = parts.cpg ? encodingOfCpg(new TextDecoder().decode(parts.cpg.bytes)) : undefined;
  const encoding = choice.encoding ?? cpg ?? detectEncoding(dbfRecords(dbfFile.bytes));
  const decoder = { decode: (bytes: Uint8Array) => decodeText(bytes, encoding) };
  const features: RawFeature[] = [];
  let shp;
  let dbf;
  try {
    shp = await readShp(array(shpFile.bytes));
  } catch {
    throw new GeoJsonError(broken(shpFile.name));
  }
  try {
    dbf = await readDbf(array(dbfFile.bytes), decoder);
  } catch {
    throw new GeoJsonError(broken(dbfFile.name));
  }
  for (;;) {
    let shape;
    try {
      shape = await shp.read();
    } catch {
      throw new GeoJsonError(broken(shpFile.name));
    }
    if (shape.done) break;
    let record;
    try {
      record = await dbf.read();
    } catch {
      throw new GeoJsonError(broken(dbfFile.name));
    }
    features.push({
      type: 'Feature',
      properties: record.done ? {} : { ...record.value },
      geometry: shape.value as RawFeature['geometry'],
    });
  }
  return { features, encoding };
}

/**
 * Reads the Shapefile among `files` (the one named by `choice.layer` when
 * there are several, else the first by name).
 */
export async function readShapefiles(files: readonly FormatFile[], choice: FormatChoice, fromZip: boolean): Promise<FormatRead> {
  const shapefiles = groupShapefiles(files);
  if (shapefiles.length === 0) {
    if (fromZip) throw new GeoJsonError(ZIP_WITHOUT_SHP);
    throw new GeoJsonError(`Thiếu tệp “${baseNameOf(files[0]?.name ?? '')}.shp” (hình học của Shapefile).`);
  }
  const chosen = shapefiles.find((s) => s.name === choice.layer) ?? shapefiles[0];
  const { features, encoding } = await readOne(chosen, choice);
  const stated = chosen.prj ? crsOfPrj(decodeText(chosen.prj.bytes, 'utf-8')) : null;
  return {
    collection: { type: 'FeatureCollection', features },
    stated,
    encoding,
    layers: shapefiles.length > 1 ? shapefiles.map((s) => s.name) : undefined,
    layer: shapefiles.length > 1 ? chosen.name : undefined,
  };
}

/** A zip holding Shapefiles. */
export async function readShapefileZip(file: FormatFile, choice: FormatChoice): Promise<FormatRead> {
  const entries = await unzipEntries(file.bytes, (name) => PARTS.has(extensionOf(name)) && !/(^|\/)__MACOSX\//.test(name));
  return readShapefiles(entries, choice, true);
}
