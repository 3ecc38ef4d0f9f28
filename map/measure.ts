// Lengths and areas measured on the map, on the WGS 84 ellipsoid (geodesics,
// GeographicLib), and how they are shown: metres or kilometres, square metres
// or hectares. Loaded with the measuring tool, not with the page.
import { Geodesic, PolygonArea } from 'geographiclib-geodesic';
import { formatNumber } from './format';

type LonLat = readonly [number, number];

/** Length of the geodesic path through the points in order, metres. */
export function geodesicLength(points: readonly LonLat[]): number {
  let total = 0;
  for (let i = 1; i < points.length; i++) {
    const [lon1, lat1] = points[i - 1];
    const [lon2, lat2] = points[i];
    total += Geodesic.WGS84.Inverse(lat1, lon1, lat2, lon2, Geodesic.DISTANCE).s12 ?? 0;
  }
  return total;
}

/** Area (square metres) and perimeter (metres) of the geodesic polygon through the points; 0 below three. */
export function geodesicArea(points: readonly LonLat[]): { area: number; perimeter: number } {
  if (points.length < 3) return { area: 0, perimeter: 0 };
  const polygon = new PolygonArea.PolygonArea(Geodesic.WGS84, false);
  for (const [lon, lat] of points) polygon.AddPoint(lat, lon);
  // Signed, so that a ring drawn clockwise is not taken for the rest of the earth.
  const r = polygon.Compute(false, true);
  return { area: Math.abs(r.area ?? 0), perimeter: r.perimeter };
}

/** "850,3 m" below a kilometre (as rounded), else "1,235 km". */
export function lengthLabel(metres: number): string {
  return metres < 999.95 ? formatNumber(metres, 1) + ' m' : formatNumber(metres / 1000, 3) + ' km';
}

/** "734,1 m²" below a hectare (as rounded), else "12,35 ha". */
export function areaLabel(squareMetres: number): string {
  return squareMetres < 9_999.95 ? formatNumber(squareMetres, 1) + ' m²' : formatNumber(squareMetres / 10_000, 2) + ' ha';
}
