// Planning files drawn in a plane grid (VN-2000 metres) instead of WGS 84
// degrees: the projections of our grids, whether a grid puts a file near the
// city, the conversion itself and the way back for export. The projection
// library is loaded only when a file needs it.
import { HANOI_BOUNDS, type BBox } from '../map/geometry';
import { validateGeoJson, type FeatureCollection } from './geojson';
import { crsMember, type Grid } from './grids';

/** A two-way mapping between one grid (metres) and WGS 84 (degrees, longitude first). */
export interface GridProjection {
  grid: Grid;
  toWgs84(x: number, y: number): [number, number];
  fromWgs84(lon: number, lat: number): [number, number];
}

type Proj4 = typeof import('proj4');
let proj4Loading: Promise<Proj4> | null = null;

function loadProj4(): Promise<Proj4> {
  proj4Loading ??= import('proj4').then(
    (m) => m.default,
    (e) => {
      // A failed load (a stale chunk after an update) may succeed next time.
      proj4Loading = null;
      throw e;
    },
  );
  return proj4Loading;
}

export async function gridProjection(grid: Grid): Promise<GridProjection> {
  const proj4 = await loadProj4();
  const converter = proj4(grid.proj, 'WGS84');
  return {
    grid,
    toWgs84(x, y) {
      const p = converter.forward([x, y]);
      return [p[0], p[1]];
    },
    fromWgs84(lon, lat) {
      const p = converter.inverse([lon, lat]);
      return [p[0], p[1]];
    },
  };
}

/** Where a converted file may land to be offered: the city's extent widened by about 25 km. */
export const NEAR_HANOI: BBox = [HANOI_BOUNDS[0] - 0.25, HANOI_BOUNDS[1] - 0.25, HANOI_BOUNDS[2] + 0.25, HANOI_BOUNDS[3] + 0.25];

export function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

export function own(o: Record<string, unknown>, key: string): unknown {
  return Object.hasOwn(o, key) ? o[key] : undefined;
}

export type Mapper = (x: number, y: number) => [number, number];

/** A position as the walk sees it: an array whose first two members are numbers. */
function isPosition(c: unknown[]): boolean {
  return c.length >= 2 && typeof c[0] === 'number' && typeof c[1] === 'number';
}

function mapCoordinates(c: unknown, fn: Mapper): unknown {
  if (!Array.isArray(c)) return c;
  const n = c.length;
  if (isPosition(c)) {
    const p = fn(c[0] as number, c[1] as number);
    if (n === 2) return p;
    const out: unknown[] = new Array(n);
    out[0] = p[0];
    out[1] = p[1];
    for (let i = 2; i < n; i++) out[i] = c[i];
    return out;
  }
  const out: unknown[] = new Array(n);
  for (let i = 0; i < n; i++) out[i] = mapCoordinates(c[i], fn);
  return out;
}

/** The geometry with every position mapped; a `bbox` member, now wrong, is left out. */
function mapGeometry(g: unknown, fn: Mapper): unknown {
  if (!isRecord(g)) return g;
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(g)) {
    if (key === 'bbox') continue;
    const v = g[key];
    if (key === 'coordinates') out[key] = mapCoordinates(v, fn);
    else if (key === 'geometries' && Array.isArray(v)) out[key] = v.map((m) => mapGeometry(m, fn));
    else out[key] = v;
  }
  return out;
}

/** A feature (as given) with every position of its geometry mapped. */
export function mapFeature(f: unknown, fn: Mapper): unknown {
  if (!isRecord(f) || !Object.hasOwn(f, 'geometry')) return f;
  return { ...f, geometry: mapGeometry(f.geometry, fn) };
}

/**
 * A copy of a parsed GeoJSON value (collection, feature or bare geometry) with
 * every position's first two numbers mapped by `fn` (further numbers, such as
 * an altitude, kept) and without the top-level `crs` and `bbox`, which no
 * longer hold. Anything malformed is copied as it is, for validation to judge.
 * Nesting is bounded by the reader's depth limit.
 */
export function mapPositions(value: unknown, fn: Mapper): unknown {
  if (!isRecord(value)) return value;
  const type = own(value, 'type');
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(value)) {
    if (key === 'crs' || key === 'bbox') continue;
    out[key] = value[key];
  }
  if (type === 'FeatureCollection') {
    const features = own(value, 'features');
    if (Array.isArray(features)) out.features = features.map((f) => mapFeature(f, fn));
    return out;
  }
  if (type === 'Feature') return mapFeature(out, fn);
  return mapGeometry(out, fn);
}

type Visitor = (x: number, y: number) => void;

function visitCoordinates(c: unknown, fn: Visitor): void {
  if (!Array.isArray(c)) return;
  if (isPosition(c)) fn(c[0] as number, c[1] as number);
  else for (const m of c) visitCoordinates(m, fn);
}

function visitGeometry(g: unknown, fn: Visitor): void {
  if (!isRecord(g)) return;
  visitCoordinates(own(g, 'coordinates'), fn);
  const members = own(g, 'geometries');
  if (Array.isArray(members)) for (const m of members) visitGeometry(m, fn);
}

/** Every position mapPositions would map, in the same order, given to `fn` without copying anything. */
export function visitPositions(value: unknown, fn: Visitor): void {
  if (!isRecord(value)) return;
  const type = own(value, 'type');
  if (type === 'FeatureCollection') {
    const features = own(value, 'features');
    if (Array.isArray(features)) for (const f of features) if (isRecord(f)) visitGeometry(own(f, 'geometry'), fn);
  } else if (type === 'Feature') visitGeometry(own(value, 'geometry'), fn);
  else visitGeometry(value, fn);
}

/** [minX, minY, maxX, maxY] of the raw positions of a parsed value (finite numbers only), or null. */
export function planeBounds(value: unknown): BBox | null {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  let finite = true;
  visitPositions(value, (x, y) => {
    if (!Number.isFinite(x) || !Number.isFinite(y)) finite = false;
    if (x < minX) minX = x;
    if (y < minY) minY = y;
    if (x > maxX) maxX = x;
    if (y > maxY) maxY = y;
  });
  return finite && Number.isFinite(minX) ? [minX, minY, maxX, maxY] : null;
}

export function inBox(p: readonly number[], b: BBox): boolean {
  return Number.isFinite(p[0]) && Number.isFinite(p[1]) && p[0] >= b[0] && p[0] <= b[2] && p[1] >= b[1] && p[1] <= b[3];
}

/** The grid puts the whole box (its corners and centre) near the city. */
export function landsNearCity(bounds: BBox, projection: GridProjection): boolean {
  const [x0, y0, x1, y1] = bounds;
  const probes: [number, number][] = [
    [x0, y0],
    [x1, y0],
    [x0, y1],
    [x1, y1],
    [(x0 + x1) / 2, (y0 + y1) / 2],
  ];
  return probes.every(([x, y]) => inBox(projection.toWgs84(x, y), NEAR_HANOI));
}

/** The parsed value converted from `projection`'s grid to WGS 84 and validated like any imported file. */
export function convertToWgs84(value: unknown, projection: GridProjection): FeatureCollection {
  return validateGeoJson(mapPositions(value, (x, y) => projection.toWgs84(x, y)));
}

/** Metres to the millimetre: what a plane grid file states. */
function roundMm(v: number): number {
  return Math.round(v * 1000) / 1000;
}

/**
 * A collection in WGS 84 written back in `projection`'s grid (to the
 * millimetre), with the legacy `crs` member naming the grid so that the file
 * states what it holds.
 */
export function convertFromWgs84(collection: FeatureCollection, projection: GridProjection) {
  const mapped = mapPositions(collection, (lon, lat) => {
    const [x, y] = projection.fromWgs84(lon, lat);
    return [roundMm(x), roundMm(y)];
  }) as FeatureCollection;
  return { type: 'FeatureCollection' as const, crs: crsMember(projection.grid), features: mapped.features };
}
