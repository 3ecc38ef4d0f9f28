import { describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { areaLabel, geodesicArea, geodesicLength, lengthLabel } from './measure';

type LonLat = [number, number];

/** PROJ's geod: the geodesic distance of each leg on WGS 84, metres. */
function geodLength(points: readonly LonLat[]): number {
  const legs = points.slice(1).map((p, i) => `${points[i][1]} ${points[i][0]} ${p[1]} ${p[0]}`);
  const out = execFileSync('geod', ['+ellps=WGS84', '-I', '+units=m', '-f', '%.6f'], { input: legs.join('\n') + '\n', encoding: 'utf8' });
  return out
    .trim()
    .split('\n')
    .reduce((sum, line) => sum + Number(line.trim().split(/\s+/)[2]), 0);
}

/** The area through PROJ's equal-area projection (Lambert azimuthal on the ellipsoid) centred on the shape. */
function equalAreaArea(points: readonly LonLat[]): number {
  const lon0 = points.reduce((s, p) => s + p[0], 0) / points.length;
  const lat0 = points.reduce((s, p) => s + p[1], 0) / points.length;
  const out = execFileSync('proj', ['-f', '%.6f', '+proj=laea', `+lat_0=${lat0}`, `+lon_0=${lon0}`, '+ellps=WGS84'], {
    input: points.map((p) => `${p[0]} ${p[1]}`).join('\n') + '\n',
    encoding: 'utf8',
  });
  const xy = out.trim().split('\n').map((line) => line.trim().split(/\s+/).map(Number));
  let twice = 0;
  for (let i = 0; i < xy.length; i++) {
    const [x1, y1] = xy[i];
    const [x2, y2] = xy[(i + 1) % xy.length];
    twice += x1 * y2 - x2 * y1;
  }
  return Math.abs(twice) / 2;
}

const SHAPES: [string, LonLat[]][] = [
  ['a parcel by the lake', [[105.8515, 21.0285], [105.8518, 21.0286], [105.8517, 21.0283], [105.8514, 21.0283]]],
  ['a block in Cầu Giấy', [[105.79, 21.03], [105.80, 21.03], [105.80, 21.04], [105.79, 21.04]]],
  ['a wide triangle across the city', [[105.3, 20.6], [106.0, 20.9], [105.7, 21.38]]],
];

describe('measuring on the ellipsoid agrees with PROJ within 0.1 %', () => {
  it.each(SHAPES)('%s', (_name, points) => {
    const line = geodesicLength(points);
    expect(Math.abs(line - geodLength(points)) / line).toBeLessThan(0.001);
    const { area, perimeter } = geodesicArea(points);
    expect(Math.abs(area - equalAreaArea(points)) / area).toBeLessThan(0.001);
    expect(Math.abs(perimeter - geodLength([...points, points[0]])) / perimeter).toBeLessThan(0.001);
  });

  it('gives nothing for too few points', () => {
    expect(geodesicLength([[105.8, 21]])).toBe(0);
    expect(geodesicArea([[105.8, 21], [105.9, 21]])).toEqual({ area: 0, perimeter: 0 });
  });
});

describe('labels', () => {
  it.each([
    [850.34, '850,3 m'],
    [999.94, '999,9 m'],
    [999.96, '1 km'],
    [1234.5, '1,235 km'],
    [12_000, '12 km'],
  ])('length %d → %s', (m, text) => expect(lengthLabel(m)).toBe(text));

  it.each([
    [734.12, '734,1 m²'],
    [10_000, '1 ha'],
    [123_456, '12,35 ha'],
  ])('area %d → %s', (m2, text) => expect(areaLabel(m2)).toBe(text));
});
