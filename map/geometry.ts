// Geometry over GeoJSON positions in WGS84 degrees: the city's box and
// centre, bounds, representative points, distances, point-in-polygon and the
// area and length estimates shown in import statistics. Pure functions; none
// keeps state or throws on well-formed input.

/** A position: [longitude, latitude] (extra numbers are ignored). */
export type Position = readonly number[];

/** [minLon, minLat, maxLon, maxLat] in degrees. */
export type BBox = [number, number, number, number];

/** Minimal GeoJSON geometry shape the functions below accept. */
export type Geometry =
  | { type: 'Point'; coordinates: Position }
  | { type: 'MultiPoint'; coordinates: Position[] }
  | { type: 'LineString'; coordinates: Position[] }
  | { type: 'MultiLineString'; coordinates: Position[][] }
  | { type: 'Polygon'; coordinates: Position[][] }
  | { type: 'MultiPolygon'; coordinates: Position[][][] }
  | { type: 'GeometryCollection'; geometries: Geometry[] };

/** Anything with a `type` (unknown types are tolerated and visit nothing). */
export type AnyGeometry = Geometry | { type: string; coordinates?: unknown; geometries?: unknown };

/** A feature as far as bounds need it. */
export interface FeatureLike {
  geometry: AnyGeometry | null | undefined;
}

/** The box of the covered city. */
export const HANOI_BOUNDS: BBox = [105.28, 20.56, 106.02, 21.39];

/** The map's initial centre (Hoàn Kiếm). */
export const DEFAULT_CENTER: [number, number] = [105.8342, 21.0278];

/** Mean Earth radius in metres. */
const EARTH_RADIUS_M = 6371008.8;
const RAD = Math.PI / 180;

/**
 * Calls `visit` once for every position of the geometry, in order. Walks
 * nested collections without recursion, so any nesting depth is safe.
 */
export function forEachPosition(g: AnyGeometry | null | undefined, visit: (p: Position) => void): void {
  const stack: Array<AnyGeometry | null | undefined> = [g];
  while (stack.length > 0) {
    const geom = stack.pop() as Geometry | null | undefined;
    if (!geom) continue;
    switch (geom.type) {
      case 'Point':
        visit(geom.coordinates);
        break;
      case 'MultiPoint':
      case 'LineString':
        for (const p of geom.coordinates) visit(p);
        break;
      case 'MultiLineString':
      case 'Polygon':
        for (const part of geom.coordinates) for (const p of part) visit(p);
        break;
      case 'MultiPolygon':
        for (const poly of geom.coordinates) for (const ring of poly) for (const p of ring) visit(p);
        break;
      case 'GeometryCollection':
        for (let k = geom.geometries.length - 1; k >= 0; k--) stack.push(geom.geometries[k]);
        break;
      default:
        break;
    }
  }
}

/** Box around every position of the features (null geometries skipped); undefined when there is none. */
export function featuresBounds(features: readonly FeatureLike[]): BBox | undefined {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const f of features) {
    if (!f.geometry) continue;
    forEachPosition(f.geometry, (p) => {
      const x = p[0];
      const y = p[1];
      if (x < minX) minX = x;
      if (y < minY) minY = y;
      if (x > maxX) maxX = x;
      if (y > maxY) maxY = y;
    });
  }
  if (!Number.isFinite(minX)) return undefined;
  return [minX, minY, maxX, maxY];
}

/**
 * A position that stands for the geometry: a point itself, the middle vertex
 * of a line, otherwise the centre of its box (which may lie outside a polygon).
 */
export function representativePoint(g: AnyGeometry | null | undefined): [number, number] | undefined {
  if (!g) return undefined;
  const geom = g as Geometry;
  if (geom.type === 'Point') return [geom.coordinates[0], geom.coordinates[1]];
  if (geom.type === 'LineString' && geom.coordinates.length > 0) {
    const p = geom.coordinates[Math.floor(geom.coordinates.length / 2)];
    return [p[0], p[1]];
  }
  const b = featuresBounds([{ geometry: g }]);
  if (!b) return undefined;
  return [(b[0] + b[2]) / 2, (b[1] + b[3]) / 2];
}

/** Great-circle distance in metres between two positions. */
export function haversineMeters(a: Position, b: Position): number {
  const phi1 = a[1] * RAD;
  const phi2 = b[1] * RAD;
  const dPhi = (b[1] - a[1]) * RAD;
  const dLambda = (b[0] - a[0]) * RAD;
  const s1 = Math.sin(dPhi / 2);
  const s2 = Math.sin(dLambda / 2);
  const h = s1 * s1 + Math.cos(phi1) * Math.cos(phi2) * s2 * s2;
  return 2 * EARTH_RADIUS_M * Math.asin(Math.sqrt(Math.min(1, h)));
}

/**
 * Even-odd test of a position against one ring (open or closed). Points
 * exactly on an edge may come out either way.
 */
export function pointInRing(p: Position, ring: readonly Position[]): boolean {
  const x = p[0];
  const y = p[1];
  let inside = false;
  const n = ring.length;
  for (let i = 0, j = n - 1; i < n; j = i++) {
    const xi = ring[i][0];
    const yi = ring[i][1];
    const xj = ring[j][0];
    const yj = ring[j][1];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

function pointInPolygonRings(p: Position, rings: readonly (readonly Position[])[]): boolean {
  if (rings.length === 0 || !pointInRing(p, rings[0])) return false;
  for (let k = 1; k < rings.length; k++) if (pointInRing(p, rings[k])) return false;
  return true;
}

/** True when the position lies in a Polygon (outside its holes) or in any part of a MultiPolygon. */
export function pointInPolygon(p: Position, g: AnyGeometry | null | undefined): boolean {
  if (!g) return false;
  const geom = g as Geometry;
  if (geom.type === 'Polygon') return pointInPolygonRings(p, geom.coordinates);
  if (geom.type === 'MultiPolygon') return geom.coordinates.some((poly) => pointInPolygonRings(p, poly));
  return false;
}

/** Planar area of one ring in m², projected around its first latitude. */
function ringAreaM2(ring: readonly Position[]): number {
  const n = ring.length;
  if (n < 3) return 0;
  const kx = 111320 * Math.cos(ring[0][1] * RAD);
  const ky = 110540;
  let sum = 0;
  for (let i = 0, j = n - 1; i < n; j = i++) {
    sum += ring[j][0] * kx * (ring[i][1] * ky) - ring[i][0] * kx * (ring[j][1] * ky);
  }
  return Math.abs(sum / 2);
}

function polygonRingsAreaM2(rings: readonly (readonly Position[])[]): number {
  if (rings.length === 0) return 0;
  let area = ringAreaM2(rings[0]);
  for (let k = 1; k < rings.length; k++) area -= ringAreaM2(rings[k]);
  return area;
}

/** Estimated area in m² of a Polygon (holes subtracted) or MultiPolygon; 0 for anything else. */
export function polygonAreaM2(g: AnyGeometry | null | undefined): number {
  if (!g) return 0;
  const geom = g as Geometry;
  if (geom.type === 'Polygon') return polygonRingsAreaM2(geom.coordinates);
  if (geom.type === 'MultiPolygon') {
    let total = 0;
    for (const poly of geom.coordinates) total += polygonRingsAreaM2(poly);
    return total;
  }
  return 0;
}

function pathLengthM(line: readonly Position[]): number {
  let total = 0;
  for (let i = 1; i < line.length; i++) total += haversineMeters(line[i - 1], line[i]);
  return total;
}

/** Length in metres of a LineString or MultiLineString; 0 for anything else. */
export function lineLengthM(g: AnyGeometry | null | undefined): number {
  if (!g) return 0;
  const geom = g as Geometry;
  if (geom.type === 'LineString') return pathLengthM(geom.coordinates);
  if (geom.type === 'MultiLineString') {
    let total = 0;
    for (const line of geom.coordinates) total += pathLengthM(line);
    return total;
  }
  return 0;
}
