// Why a file refused for its coordinate system is not offered a conversion,
// in words the user can act on: a feature in degrees among features in
// metres (or the other way round), a file declaring one of our grids whose
// positions are in degrees, or whose positions that grid puts outside the
// city. Each names the first feature concerned by its one-based number.
import { coordinateText } from '../layers/pointInfo';
import { GeoJsonError } from './geojson';
import { NEAR_HANOI, inBox, isRecord, landsNearCity, own, planeBounds, visitPositions, type GridProjection } from './gridConvert';
import type { Grid } from './grids';

type Unit = 'degrees' | 'metres';

/** What a file of features in different units must become. */
const ONE_SYSTEM = ' Mọi đối tượng trong một tệp phải dùng cùng một hệ tọa độ.';

/** Plane grids state metres in the hundreds of thousands; a value this large is no angle. */
const LEAST_METRES = 1000;

function gridName(grid: Grid): string {
  return grid.label + ' (EPSG:' + grid.epsg + ')';
}

/** The geometry of each feature of a parsed value, as given (collection, feature or bare geometry). */
export function featureGeometries(value: unknown): unknown[] {
  if (!isRecord(value)) return [];
  const type = own(value, 'type');
  if (type === 'FeatureCollection') {
    const features = own(value, 'features');
    return Array.isArray(features) ? features.map((f) => (isRecord(f) ? own(f, 'geometry') : undefined)) : [];
  }
  if (type === 'Feature') return [own(value, 'geometry')];
  return [value];
}

/**
 * What a geometry's positions are in: degrees when every one lies within
 * WGS 84's range, metres when every one is far beyond it; null when it has no
 * position or has both (a typing slip, judged by the validator).
 */
export function unitOf(geometry: unknown): Unit | null {
  let degrees = 0;
  let metres = 0;
  let other = 0;
  visitPositions(geometry, (x, y) => {
    if (Math.abs(x) <= 180 && Math.abs(y) <= 90) degrees++;
    else if (Math.abs(x) >= LEAST_METRES || Math.abs(y) >= LEAST_METRES) metres++;
    else other++;
  });
  if (other > 0 || (degrees > 0) === (metres > 0)) return null;
  return degrees > 0 ? 'degrees' : 'metres';
}

/**
 * The refusal of a file whose features are not all in one unit, or null
 * when they are. The file's unit is the one its declared grid states (metres),
 * else the one most of its features use (at a tie, its first feature's).
 */
export function mixedUnitsRefusal(geometries: readonly unknown[], declared: Grid | null): GeoJsonError | null {
  const units = geometries.map(unitOf);
  let degrees = 0;
  let metres = 0;
  let first: Unit | null = null;
  for (const u of units) {
    if (u === 'degrees') degrees++;
    else if (u === 'metres') metres++;
    first ??= u;
  }
  if (degrees === 0 || metres === 0) return null;
  const fileUnit: Unit = declared ? 'metres' : degrees > metres ? 'degrees' : metres > degrees ? 'metres' : first!;
  const n = units.indexOf(fileUnit === 'metres' ? 'degrees' : 'metres') + 1;
  if (fileUnit === 'degrees') {
    return new GeoJsonError(
      'Đối tượng #' + n + ': tọa độ tính bằng mét (có thể theo hệ VN-2000), trong khi các đối tượng khác của tệp tính bằng độ (WGS84).' + ONE_SYSTEM,
    );
  }
  const file = declared ? 'tệp khai báo hệ tọa độ ' + gridName(declared) + ', tính bằng mét' : 'các đối tượng khác của tệp tính bằng mét';
  return new GeoJsonError(
    'Đối tượng #' + n + ': tọa độ tính bằng độ (WGS84), trong khi ' + file + '.' + ONE_SYSTEM,
  );
}

/** Where a file declares its grid: its `crs` member (GeoJSON), or the .prj beside it (Shapefile). */
export type Declaration = 'crs' | 'prj';

const MEND_DECLARATION: Record<Declaration, string> = {
  crs: 'Hãy sửa hoặc bỏ khai báo hệ tọa độ (crs) trong tệp rồi nhập lại.',
  prj: 'Hãy sửa hoặc bỏ tệp .prj đi kèm rồi nhập lại.',
};

/** The refusal of a file declaring `grid` (metres) whose positions are all in degrees, or null when they are not. */
export function degreesUnderGridRefusal(geometries: readonly unknown[], grid: Grid, declaration: Declaration = 'crs'): GeoJsonError | null {
  const units = geometries.map(unitOf);
  if (!units.includes('degrees') || units.includes('metres')) return null;
  return new GeoJsonError(
    'Tệp khai báo hệ tọa độ ' + gridName(grid) + ', tính bằng mét, nhưng tọa độ trong tệp tính bằng độ như WGS84 (EPSG:4326). ' +
      MEND_DECLARATION[declaration],
  );
}

/**
 * The refusal of a file declaring `projection`'s grid naming its first
 * feature with a position that grid puts outside the city, and where; null
 * when every position lands near the city.
 */
export function outsideCityRefusal(geometries: readonly unknown[], projection: GridProjection): GeoJsonError | null {
  for (let i = 0; i < geometries.length; i++) {
    const found: { at?: [number, number] } = {};
    visitPositions(geometries[i], (x, y) => {
      if (!found.at) {
        const p = projection.toWgs84(x, y);
        if (!inBox(p, NEAR_HANOI)) found.at = p;
      }
    });
    const at = found.at;
    if (!at) continue;
    const where = Number.isFinite(at[0]) && Number.isFinite(at[1]) ? ' rơi vào ' + coordinateText(at) + ',' : '';
    return new GeoJsonError(
      'Đối tượng #' + (i + 1) + ': theo hệ tọa độ ' + gridName(projection.grid) + ' mà tệp khai báo, tọa độ' + where + ' nằm ngoài Hà Nội. ' +
        'Hãy kiểm tra lại hệ tọa độ của tệp.',
    );
  }
  return null;
}

/**
 * Why a file whose declaration names `projection`'s grid cannot be taken in
 * it, or null when it can: features in different units, positions in
 * degrees, or a feature the grid puts outside the city (the box of the file
 * a quick test first, each position only when the box does not land).
 */
export function declaredGridRefusal(value: unknown, projection: GridProjection, declaration: Declaration): GeoJsonError | null {
  const geometries = featureGeometries(value);
  const refusal = mixedUnitsRefusal(geometries, projection.grid) ?? degreesUnderGridRefusal(geometries, projection.grid, declaration);
  if (refusal) return refusal;
  const bounds = planeBounds(value);
  return bounds && !landsNearCity(bounds, projection) ? outsideCityRefusal(geometries, projection) : null;
}
