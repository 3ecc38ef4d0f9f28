import { describe, expect, it } from 'vitest';
import type { Feature, FeatureCollection } from '../userdata/geojson';
import { pointInPolygon } from '../map/geometry';
import { coordinateText, polygonIndex, polygonsAt, warmPolygonIndex, propertyRows, referenceHits, userHitsAt, wardAt } from './pointInfo';

const square = (x0: number, y0: number, size: number) => ({
  type: 'Polygon' as const,
  coordinates: [[[x0, y0], [x0 + size, y0], [x0 + size, y0 + size], [x0, y0 + size], [x0, y0]]],
});
const feature = (id: number, geometry: Feature['geometry'], properties: Record<string, unknown> = {}): Feature => ({
  type: 'Feature',
  id,
  properties,
  geometry,
});
const collection = (...features: Feature[]): FeatureCollection => ({ type: 'FeatureCollection', features });

describe('propertyRows', () => {
  it('labels known keys, keeps others by name, in the properties\' order', () => {
    // A metro station as the reference data hold it.
    const rows = propertyRows({
      name: 'Ga Cầu Giấy',
      kind: 'Nhà ga',
      network: 'Hanoi Metro',
      operator: null,
      osm_id: 'node/123',
    });
    expect(rows).toEqual([
      ['Tên', 'Ga Cầu Giấy'],
      ['Loại', 'Nhà ga'],
      ['network', 'Hanoi Metro'],
      ['Mã OSM', 'node/123'],
    ]);
  });

  it.each([
    ['null', null],
    ['missing', undefined],
    ['empty text', ''],
    ['object', { a: 1 }],
    ['array', [1, 2]],
  ])('leaves out a %s value', (_what, value) => {
    expect(propertyRows({ a: value, b: 'x' })).toEqual([['b', 'x']]);
  });

  it('writes numbers and booleans plainly, hides "_" keys, and a blank text stays', () => {
    expect(
      propertyRows({ dien_tich: 12345.5, tang_cao: 0, ok: false, _layer: 'L', _x: 1, ' ': ' ', 'name:en': 'Phuc Loi Ward' }),
    ).toEqual([
      ['Diện tích', '12345.5'],
      ['Tầng cao', '0'],
      ['ok', 'false'],
      [' ', ' '],
      ['Tên tiếng Anh', 'Phuc Loi Ward'],
    ]);
  });

  it('cuts texts longer than 140 code units to 137 and "…"', () => {
    const rows = propertyRows({ a: 'x'.repeat(200), b: 'y'.repeat(140), c: 'z'.repeat(141) });
    expect(rows[0][1]).toBe('x'.repeat(137) + '…');
    expect(rows[1][1]).toBe('y'.repeat(140));
    expect(rows[2][1]).toHaveLength(138);
  });

  it('shows at most 14 rows (or the given limit), counting only shown ones', () => {
    const props: Record<string, unknown> = { _hidden: 1, empty: null };
    for (let i = 0; i < 20; i++) props[`k${i}`] = i;
    const rows = propertyRows(props);
    expect(rows).toHaveLength(14);
    expect(rows[0]).toEqual(['k0', '0']);
    expect(rows[13]).toEqual(['k13', '13']);
    expect(propertyRows(props, 3)).toHaveLength(3);
    expect(propertyRows(null)).toEqual([]);
    expect(propertyRows({})).toEqual([]);
  });

  it('does not take an inherited label for a key such as "constructor"', () => {
    expect(propertyRows({ constructor: 'c', toString: 't' })).toEqual([
      ['constructor', 'c'],
      ['toString', 't'],
    ]);
  });
});

describe('wardAt', () => {
  const wards = collection(
    feature(1, square(105.80, 21.00, 0.05), { name: 'Phường A' }),
    feature(2, square(105.85, 21.00, 0.05), { name: 'Phường B' }),
    // Overlaps A: the first containing ward decides.
    feature(3, square(105.82, 21.02, 0.01), { name: 'Phường C' }),
    feature(4, square(105.90, 21.00, 0.05), { name: 42 }),
    feature(5, null, { name: 'Không hình' }),
  );

  it.each([
    [[105.81, 21.01], 'Phường A'],
    [[105.825, 21.025], 'Phường A'],
    [[105.86, 21.04], 'Phường B'],
    [[105.91, 21.01], undefined], // a name that is not text
    [[106.5, 21.5], undefined], // outside every ward
  ] as const)('at %j gives %s', (position, name) => {
    expect(wardAt(position, wards)).toBe(name);
  });

  it('gives nothing without boundaries', () => {
    expect(wardAt([105.81, 21.01], null)).toBeUndefined();
    expect(wardAt([105.81, 21.01], collection())).toBeUndefined();
  });

  it('finds a ward inside a MultiPolygon and not inside its hole', () => {
    const holed = {
      type: 'MultiPolygon' as const,
      coordinates: [
        [square(0, 0, 10).coordinates[0], square(4, 4, 2).coordinates[0]],
        square(20, 20, 1).coordinates,
      ],
    };
    const c = collection(feature(1, holed, { name: 'Xã M' }));
    expect(wardAt([1, 1], c)).toBe('Xã M');
    expect(wardAt([5, 5], c)).toBeUndefined();
    expect(wardAt([20.5, 20.5], c)).toBe('Xã M');
  });
});

describe('point hits', () => {
  it('writes the coordinate latitude first with six decimals', () => {
    expect(coordinateText([105.8525, 21.0287])).toBe('21.028700, 105.852500');
    expect(coordinateText([-0.5, 1e-7])).toBe('0.000000, -0.500000');
  });

  it('lists at most five polygons per user layer, never lines or points', () => {
    const polys = Array.from({ length: 8 }, (_, i) => feature(i, square(0, 0, 1), { name: `P${i}` }));
    const a = { id: 'a', data: collection(...polys) };
    const b = {
      id: 'b',
      data: collection(
        feature(0, { type: 'LineString', coordinates: [[0, 0], [1, 1]] }),
        feature(1, { type: 'Point', coordinates: [0.5, 0.5] }),
        feature(2, null),
        feature(3, square(0, 0, 1)),
        feature(4, square(5, 5, 1)),
      ),
    };
    const hits = userHitsAt([0.5, 0.5], [a, b]);
    expect(hits.map((h) => `${h.layer.id}:${h.feature.id}`)).toEqual(['a:0', 'a:1', 'a:2', 'a:3', 'a:4', 'b:3']);
    expect(userHitsAt([9, 9], [a, b])).toEqual([]);
  });

  it('the polygon index finds what testing every feature finds, in the same order', async () => {
    // Squares of many sizes (some spanning many cells, some sharing edges),
    // a polygon with a hole, a multipolygon, lines, points and null geometry.
    let seed = 7;
    const rand = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
    const features: Feature[] = [];
    for (let i = 0; i < 400; i++) {
      const size = i % 50 === 0 ? 3 : 0.05 + rand() * 0.3;
      features.push(feature(features.length, square(Math.floor(rand() * 40) / 10, Math.floor(rand() * 40) / 10, size)));
    }
    features.push(
      feature(features.length, {
        type: 'Polygon',
        coordinates: [
          [[1, 1], [3, 1], [3, 3], [1, 3], [1, 1]],
          [[1.5, 1.5], [2.5, 1.5], [2.5, 2.5], [1.5, 2.5], [1.5, 1.5]],
        ],
      }),
      feature(features.length + 1, { type: 'MultiPolygon', coordinates: [square(0, 0, 0.5).coordinates, square(4, 4, 0.5).coordinates] }),
      feature(features.length + 2, { type: 'LineString', coordinates: [[0, 0], [4, 4]] }),
      feature(features.length + 3, { type: 'Point', coordinates: [2, 2] }),
      feature(features.length + 4, null),
    );
    const data = collection(...features);
    const index = polygonIndex(data);
    expect(polygonIndex(data)).toBe(index);
    const points: [number, number][] = [
      [0, 0], [4.5, 4.5], [2, 2], [1.2, 1.2], [-1, 2], [2, 9], [4.3, 4.3],
      ...Array.from({ length: 300 }, (): [number, number] => [rand() * 5 - 0.2, rand() * 5 - 0.2]),
    ];
    for (const p of points) {
      for (const limit of [1, 5, 1000]) {
        const expected = features
          .filter((f) => (f.geometry?.type === 'Polygon' || f.geometry?.type === 'MultiPolygon') && pointInPolygon(p, f.geometry))
          .slice(0, limit)
          .map((f) => f.id);
        expect(polygonsAt(index, p, limit).map((f) => f.id), `${p} limit ${limit}`).toEqual(expected);
      }
    }
    expect(polygonsAt(polygonIndex(collection()), [0, 0], 5)).toEqual([]);
    // Built in the background, the index is the same.
    const again = collection(...features);
    await warmPolygonIndex(again);
    expect(polygonIndex(again)).toEqual(index);
  });

  it('drops ward and user overlay hits from the reference hits, keeping order', () => {
    const hit = (overlayId: string) => ({ overlayId, properties: {}, geometryType: 'Point' });
    const click = { features: [hit('ref-metro'), hit('dia-gioi-xa'), hit('user-k1'), hit('ref-dia-danh')] };
    expect(referenceHits(click).map((h) => h.overlayId)).toEqual(['ref-metro', 'ref-dia-danh']);
  });
});
