// Which kind of file a name stands for (and, for .txt, its first
// character), and which of several files taken together is read.
import { extensionOf, type FileFormat } from './formatRead';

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

/** The name may be of a file in another format than GeoJSON (a .txt may still hold GeoJSON). */
export function mayBeForeign(name: string | undefined): boolean {
  return name !== undefined && (extensionOf(name) === 'txt' || formatOfName(name) !== null);
}

/** The extensions the import takes besides GeoJSON, for the file picker. */
export const FORMAT_EXTENSIONS = [...Object.keys(BY_EXTENSION).filter((e) => e !== 'tsv' && e !== 'dwg'), 'txt', 'dwg'];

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
