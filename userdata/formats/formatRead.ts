// What every reader of a planning file in another format than GeoJSON
// yields: a FeatureCollection as GeoJSON would have held it (positions as the
// file has them, degrees or metres), what the file states about its
// coordinates, the text encoding its names were read in, and the layers it
// holds when it holds several.
import type { StatedCrs } from './prj';
import type { TextEncoding } from './encodingNames';

export type { StatedCrs } from './prj';

/** The formats read besides GeoJSON. */
export type FileFormat = 'kml' | 'kmz' | 'zip' | 'shp' | 'dxf' | 'dwg' | 'gpx' | 'csv';

export const FORMAT_LABELS: Record<FileFormat, string> = {
  kml: 'KML',
  kmz: 'KMZ',
  zip: 'Shapefile (nén ZIP)',
  shp: 'Shapefile',
  dxf: 'DXF',
  dwg: 'DWG',
  gpx: 'GPX',
  csv: 'CSV',
};

/** One file of a read: the one chosen, or a companion chosen with it (a Shapefile's .dbf, .prj…). */
export interface FormatFile {
  name: string;
  bytes: Uint8Array;
}

/**
 * What the user picked in the preview: the text encoding, which layer of
 * several, and, for a file that states no grid, the grid (its key) chosen in
 * the offer, by which a read again converts it at once.
 */
export interface FormatChoice {
  encoding?: TextEncoding;
  layer?: string;
  grid?: string;
}

/** A feature as a reader makes it, before validation. */
export interface RawFeature {
  type: 'Feature';
  properties: Record<string, unknown>;
  geometry: { type: string; coordinates?: unknown; geometries?: unknown[] } | null;
}

export interface FormatRead {
  collection: { type: 'FeatureCollection'; features: RawFeature[] };
  /** What the file states about its coordinates; null when it states nothing. */
  stated: StatedCrs | null;
  /** The encoding the texts were read in; null when the format fixes it. */
  encoding: TextEncoding | null;
  /** The layers of a file holding several (a zip of Shapefiles), and the one read. */
  layers?: string[];
  layer?: string;
}

/** The extension of a file name, lower-case, without the dot. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

/** The name without folders and extension. */
export function baseNameOf(name: string): string {
  const file = name.slice(Math.max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
  const dot = file.lastIndexOf('.');
  return dot <= 0 ? file : file.slice(0, dot);
}

/** What the preview shows of a file in another format, sent ahead of its statistics. */
export interface SourceInfo {
  format: FileFormat;
  /** The encoding its texts were read in (null when the format fixes it). */
  encoding: TextEncoding | null;
  /** The layers of a file holding several, and the one read. */
  layers?: string[];
  layer?: string;
  /** The grid (its id) the file states and its positions were converted from. */
  grid?: string;
  /** The grid (its id) chosen in the offer, for a file that states none, its positions were converted from. */
  chosenGrid?: string;
  /** The file states WGS 84 degrees, and its positions are taken as they are. */
  wgs84: boolean;
  /** The display names of the first features, as decoded. */
  names: string[];
}
