// Which reader a file needs, told by its name (and, for .txt, by its first
// character), and the reader itself, each loaded only when a file of its kind
// arrives.
import { GeoJsonError } from '../geojson';
import { extensionOf, type FileFormat, type FormatChoice, type FormatFile, type FormatRead } from './formatRead';

const DWG_ADVICE =
  'Tệp DWG chưa đọc được trực tiếp. Hãy mở bản vẽ trong AutoCAD hoặc phần mềm CAD khác, chọn Save As (Lưu thành) với kiểu tệp “DXF” (AutoCAD DXF, dạng ASCII), rồi nhập tệp .dxf đó.';

const BY_EXTENSION: Readonly<Record<string, FileFormat>> = {
  kml: 'kml',
  kmz: 'kmz',
  zip: 'zip',
  shp: 'shp',
  dbf: 'shp',
  shx: 'shp',
  prj: 'shp',
  cpg: 'shp',
  dxf: 'dxf',
  dwg: 'dwg',
  gpx: 'gpx',
  csv: 'csv',
  tsv: 'csv',
};

/**
 * The format of a file by its name; null for GeoJSON (and any name not
 * listed, which is read as GeoJSON). A .txt file is CSV unless it opens with
 * "{", as a GeoJSON text does.
 */
export function formatOfName(name: string, firstByte?: number): FileFormat | null {
  const ext = extensionOf(name);
  if (ext === 'txt') return firstByte === 0x7b ? null : 'csv';
  return BY_EXTENSION[ext] ?? null;
}

/** The extensions the import takes besides GeoJSON, for the file picker. */
export const FORMAT_EXTENSIONS = [...Object.keys(BY_EXTENSION).filter((e) => e !== 'tsv' && e !== 'dwg'), 'txt', 'dwg'];

/** Reads a file of `format` (with the files chosen with it) into a FeatureCollection as GeoJSON would hold it. */
export async function readFormat(format: FileFormat, files: readonly FormatFile[], choice: FormatChoice): Promise<FormatRead> {
  const file = files[0];
  switch (format) {
    case 'kml':
      return (await import('./kml')).readKml(file, choice);
    case 'kmz':
      return (await import('./kml')).readKmz(file, choice);
    case 'gpx':
      return (await import('./kml')).readGpx(file, choice);
    case 'zip':
      return (await import('./shapefile')).readShapefileZip(file, choice);
    case 'shp':
      return (await import('./shapefile')).readShapefiles(files, choice, false);
    case 'dxf':
      return (await import('./dxf')).readDxf(file, choice);
    case 'dwg':
      throw new GeoJsonError(DWG_ADVICE);
    case 'csv':
      return (await import('./csv')).readCsv(file, choice);
  }
}

/**
 * Which of the files taken together is read, and which go with it: a
 * Shapefile's .shp (its .dbf, .shx, .prj, .cpg and any other Shapefiles
 * beside it go along, to choose from), else the first file alone.
 */
export function fileSet<T extends { name: string }>(files: readonly T[]): { main: T; companions: T[] } | null {
  if (files.length === 0) return null;
  const parts = files.filter((f) => formatOfName(f.name) === 'shp');
  const main = parts.find((f) => extensionOf(f.name) === 'shp') ?? parts.find((f) => extensionOf(f.name) === 'dbf');
  if (!main) return { main: files[0], companions: [] };
  return { main, companions: parts.filter((f) => f !== main) };
}
