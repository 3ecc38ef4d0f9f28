// A parcel typed from its corner table, made into what an imported file gives
// the declaration form: one polygon in WGS 84, its statistics and its stored
// form. The corners are converted from their grid by the conversion every
// plane file goes through.
import type { Position } from '../map/geometry';
import { computeImportStats, validateGeoJson, type FeatureCollection } from './geojson';
import { NEAR_HANOI, gridProjection } from './gridConvert';
import { gridName } from './gridPosition';
import type { Grid } from './grids';
import type { ImportPreview } from './importForm';
import { encodeBody } from './layerBody';
import { areaText, type Parcel, type ParcelProblem } from './parcel';

/** The file name a parcel's layer records: it came from no file. */
export const PARCEL_FILE_NAME = 'Thửa đất';

export interface ParcelShape {
  /** The parcel as one polygon feature, or null when it cannot be drawn (too few corners). */
  collection: FeatureCollection | null;
  /** Corners the grid puts away from the city. */
  problems: ParcelProblem[];
}

const near = ([lon, lat]: Position) => lon >= NEAR_HANOI[0] && lon <= NEAR_HANOI[2] && lat >= NEAR_HANOI[1] && lat <= NEAR_HANOI[3];

/** Twice the signed area of a ring in degrees (positive counter-clockwise). */
function signedTwice(ring: readonly Position[]): number {
  let s = 0;
  for (let i = 0; i < ring.length - 1; i++) s += ring[i][0] * ring[i + 1][1] - ring[i + 1][0] * ring[i][1];
  return s;
}

/** The parcel's polygon in WGS 84 (outer ring counter-clockwise, closed) with its plane area as a property. */
export async function parcelShape(parcel: Parcel, grid: Grid): Promise<ParcelShape> {
  if (parcel.edges.length === 0) return { collection: null, problems: [] };
  const projection = await gridProjection(grid);
  const problems: ParcelProblem[] = [];
  const ring: Position[] = parcel.corners.map((c) => {
    const p = projection.toWgs84(c.y, c.x);
    if (!near(p)) problems.push({ line: c.line, reason: `theo lưới ${gridName(grid)}, đỉnh này nằm xa Hà Nội.` });
    return p;
  });
  ring.push(ring[0]);
  if (signedTwice(ring) < 0) ring.reverse();
  const collection = validateGeoJson({
    type: 'FeatureCollection',
    features: [
      {
        type: 'Feature',
        // The area as the certificate states it, in the grid's plane.
        properties: { dien_tich: areaText(parcel.area) },
        geometry: { type: 'Polygon', coordinates: [ring] },
      },
    ],
  });
  return { collection, problems };
}

/** What the declaration form takes for a parcel: its stored form, statistics and grid. */
export function parcelPreview(collection: FeatureCollection, grid: Grid): ImportPreview {
  return {
    fileName: PARCEL_FILE_NAME,
    body: Promise.resolve(encodeBody(collection)),
    stats: computeImportStats(collection),
    grid,
  };
}
