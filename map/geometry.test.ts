import { describe, expect, it } from 'vitest';
import {
  DEFAULT_CENTER,
  HANOI_BOUNDS,
  featuresBounds,
  forEachPosition,
  haversineMeters,
  lineLengthM,
  pointInPolygon,
  pointInRing,
  polygonAreaM2,
  representativePoint,
  type AnyGeometry,
  type Position,
} from './geometry';

const square = (x: number, y: number, s: number): Position[] => [
  [x, y],
  [x + s, y],
  [x + s, y + s],
  [x, y + s],
  [x, y],
];

describe('constants', () => {
  it('fix the city box and centre', () => {
    expect(HANOI_BOUNDS).toEqual([105.28, 20.56, 106.02, 21.39]);
    expect(DEFAULT_CENTER).toEqual([105.8342, 21.0278]);
    const [w, s, e, n] = HANOI_BOUNDS;
    const [x, y] = DEFAULT_CENTER;
    expect(x > w && x < e && y > s && y < n).toBe(true);
  });
});

describe('forEachPosition', () => {
  const visited = (g: AnyGeometry) => {
    const out: Position[] = [];
    forEachPosition(g, (p) => out.push(p));
    return out;
  };
  it.each<[string, AnyGeometry, Position[]]>([
    ['Point', { type: 'Point', coordinates: [1, 2] }, [[1, 2]]],
    ['MultiPoint', { type: 'MultiPoint', coordinates: [[1, 2], [3, 4]] }, [[1, 2], [3, 4]]],
    ['LineString', { type: 'LineString', coordinates: [[1, 2], [3, 4]] }, [[1, 2], [3, 4]]],
    ['MultiLineString', { type: 'MultiLineString', coordinates: [[[1, 2]], [[3, 4], [5, 6]]] }, [[1, 2], [3, 4], [5, 6]]],
    ['Polygon', { type: 'Polygon', coordinates: [[[0, 0], [1, 0], [0, 1]], [[9, 9]]] }, [[0, 0], [1, 0], [0, 1], [9, 9]]],
    ['MultiPolygon', { type: 'MultiPolygon', coordinates: [[[[0, 0]]], [[[1, 1]], [[2, 2]]]] }, [[0, 0], [1, 1], [2, 2]]],
    [
      'GeometryCollection (nested)',
      {
        type: 'GeometryCollection',
        geometries: [
          { type: 'Point', coordinates: [1, 1] },
          { type: 'GeometryCollection', geometries: [{ type: 'LineString', coordinates: [[2, 2], [3, 3]] }] },
        ],
      },
      [[1, 1], [2, 2], [3, 3]],
    ],
    ['unknown type', { type: 'Circle', coordinates: [1, 2] }, []],
  ])('%s', (_n, g, expected) => {
    expect(visited(g)).toEqual(expected);
  });
});

describe('featuresBounds', () => {
  it('is nothing for no features or only null geometries', () => {
    expect(featuresBounds([])).toBeUndefined();
    expect(featuresBounds([{ geometry: null }, { geometry: null }])).toBeUndefined();
    expect(featuresBounds([{ geometry: { type: 'MultiPoint', coordinates: [] } }])).toBeUndefined();
  });
  it('is a zero-size box for one point', () => {
    expect(featuresBounds([{ geometry: { type: 'Point', coordinates: [105.8, 21] } }])).toEqual([105.8, 21, 105.8, 21]);
  });
  it('covers every position of every feature, skipping null geometries', () => {
    expect(
      featuresBounds([
        { geometry: { type: 'LineString', coordinates: [[105.5, 21.1], [105.9, 20.9]] } },
        { geometry: null },
        { geometry: { type: 'Polygon', coordinates: [square(106, 21.2, 0.1)] } },
      ]),
    ).toEqual([105.5, 20.9, 106.1, 21.3]);
  });
});

describe('representativePoint', () => {
  it.each<[string, AnyGeometry | null, Position | undefined]>([
    ['nothing', null, undefined],
    ['point', { type: 'Point', coordinates: [105.8, 21, 7] }, [105.8, 21]],
    ['two-position line → second', { type: 'LineString', coordinates: [[1, 1], [2, 2]] }, [2, 2]],
    ['three-position line → middle', { type: 'LineString', coordinates: [[1, 1], [2, 2], [3, 3]] }, [2, 2]],
    ['four-position line → index 2', { type: 'LineString', coordinates: [[1, 1], [2, 2], [3, 3], [4, 4]] }, [3, 3]],
    ['empty line', { type: 'LineString', coordinates: [] }, undefined],
    ['polygon → box centre', { type: 'Polygon', coordinates: [[[0, 0], [4, 0], [4, 2], [0, 2]]] }, [2, 1]],
    // an L shape whose box centre is outside the shape
    ['L-shaped polygon', { type: 'Polygon', coordinates: [[[0, 0], [4, 0], [4, 1], [1, 1], [1, 4], [0, 4]]] }, [2, 2]],
    ['empty polygon', { type: 'Polygon', coordinates: [] }, undefined],
  ])('%s', (_n, g, expected) => {
    expect(representativePoint(g)).toEqual(expected);
  });
});

describe('haversineMeters', () => {
  it('is zero for the same point and symmetric', () => {
    expect(haversineMeters([105.8, 21], [105.8, 21])).toBe(0);
    const a: Position = [105.8342, 21.0278];
    const b: Position = [105.85, 21.04];
    expect(haversineMeters(a, b)).toBeCloseTo(haversineMeters(b, a), 9);
  });
  it('measures one degree of latitude as R·π/180', () => {
    expect(haversineMeters([105, 21], [105, 22])).toBeCloseTo((6371008.8 * Math.PI) / 180, 6);
  });
  it('measures a degree of longitude at 21° shorter by cos 21°', () => {
    const d = haversineMeters([105, 21], [106, 21]);
    expect(d / ((6371008.8 * Math.PI) / 180)).toBeCloseTo(Math.cos((21 * Math.PI) / 180), 4);
  });
  it('survives antipodes without NaN', () => {
    expect(haversineMeters([0, 0], [180, 0])).toBeCloseTo(Math.PI * 6371008.8, 3);
  });
});

describe('pointInRing / pointInPolygon', () => {
  const open = [[0, 0], [10, 0], [10, 10], [0, 10]];
  const closed = [...open, [0, 0]];
  it.each<[Position, boolean]>([
    [[5, 5], true],
    [[0.001, 9.999], true],
    [[-1, 5], false],
    [[11, 5], false],
    [[5, 10.5], false],
    [[5, -0.5], false],
  ])('%j in a square → %s, closed and open alike', (p, inside) => {
    expect(pointInRing(p, open)).toBe(inside);
    expect(pointInRing(p, closed)).toBe(inside);
  });

  it('handles a concave ring and horizontal edges', () => {
    const u = [[0, 0], [3, 0], [3, 3], [2, 3], [2, 1], [1, 1], [1, 3], [0, 3]];
    expect(pointInRing([0.5, 2], u)).toBe(true);
    expect(pointInRing([1.5, 2], u)).toBe(false); // in the notch
    expect(pointInRing([2.5, 0.5], u)).toBe(true);
  });

  const withHole: AnyGeometry = { type: 'Polygon', coordinates: [square(0, 0, 10), square(4, 4, 2)] };
  it.each<[string, Position, AnyGeometry, boolean]>([
    ['inside outer ring', [1, 1], withHole, true],
    ['inside the hole', [5, 5], withHole, false],
    ['outside', [20, 5], withHole, false],
    ['second polygon of a MultiPolygon', [21, 1], { type: 'MultiPolygon', coordinates: [[square(0, 0, 1)], [square(20, 0, 2)]] }, true],
    ['between MultiPolygon parts', [10, 1], { type: 'MultiPolygon', coordinates: [[square(0, 0, 1)], [square(20, 0, 2)]] }, false],
    ['LineString', [0.5, 0], { type: 'LineString', coordinates: [[0, 0], [1, 0]] }, false],
    ['Point', [1, 1], { type: 'Point', coordinates: [1, 1] }, false],
    ['polygon with no rings', [1, 1], { type: 'Polygon', coordinates: [] }, false],
  ])('%s', (_n, p, g, inside) => {
    expect(pointInPolygon(p, g)).toBe(inside);
  });
  it('is false for no geometry', () => {
    expect(pointInPolygon([0, 0], null)).toBe(false);
  });
});

describe('polygonAreaM2', () => {
  const expectedSquare = 111320 * Math.cos((21 * Math.PI) / 180) * 0.01 * 110540 * 0.01;
  it('estimates a 0.01° square at 21° as about 1.149 million m²', () => {
    const a = polygonAreaM2({ type: 'Polygon', coordinates: [square(105.8, 21, 0.01)] });
    expect(Math.abs(a - expectedSquare) / expectedSquare).toBeLessThan(1e-9);
    expect(a / 1e6).toBeCloseTo(1.149, 3);
  });
  it('does not depend on winding or closure', () => {
    const ring = square(105.8, 21, 0.01);
    const reversed = [...ring].reverse();
    const a = polygonAreaM2({ type: 'Polygon', coordinates: [ring] });
    expect(polygonAreaM2({ type: 'Polygon', coordinates: [reversed] })).toBeCloseTo(a, 2);
    expect(polygonAreaM2({ type: 'Polygon', coordinates: [ring.slice(0, 4)] })).toBeCloseTo(a, 2);
  });
  it('subtracts holes by their own estimate and adds MultiPolygon parts', () => {
    const outer = square(105.8, 21, 0.01);
    const hole = square(105.802, 21.002, 0.004);
    const holeArea = polygonAreaM2({ type: 'Polygon', coordinates: [hole] });
    const full = polygonAreaM2({ type: 'Polygon', coordinates: [outer] });
    expect(polygonAreaM2({ type: 'Polygon', coordinates: [outer, hole] })).toBeCloseTo(full - holeArea, 2);
    expect(polygonAreaM2({ type: 'MultiPolygon', coordinates: [[outer], [hole]] })).toBeCloseTo(full + holeArea, 2);
  });
  it.each<[string, AnyGeometry]>([
    ['two-position ring', { type: 'Polygon', coordinates: [[[0, 0], [1, 1]]] }],
    ['no rings', { type: 'Polygon', coordinates: [] }],
    ['LineString', { type: 'LineString', coordinates: [[0, 0], [1, 1], [1, 0]] }],
    ['GeometryCollection', { type: 'GeometryCollection', geometries: [{ type: 'Polygon', coordinates: [square(0, 0, 1)] }] }],
  ])('%s counts 0', (_n, g) => {
    expect(polygonAreaM2(g)).toBe(0);
  });
});

describe('lineLengthM', () => {
  const seg = haversineMeters([105.8, 21], [105.81, 21]);
  it.each<[string, AnyGeometry, number]>([
    ['one-position line', { type: 'LineString', coordinates: [[105.8, 21]] }, 0],
    ['two segments', { type: 'LineString', coordinates: [[105.8, 21], [105.81, 21], [105.8, 21]] }, 2 * seg],
    ['MultiLineString', { type: 'MultiLineString', coordinates: [[[105.8, 21], [105.81, 21]], [[105.8, 21], [105.81, 21]]] }, 2 * seg],
    ['polygon', { type: 'Polygon', coordinates: [square(105.8, 21, 0.01)] }, 0],
    ['collection', { type: 'GeometryCollection', geometries: [{ type: 'LineString', coordinates: [[0, 0], [1, 1]] }] }, 0],
  ])('%s', (_n, g, m) => {
    expect(lineLengthM(g)).toBeCloseTo(m, 6);
  });
});
