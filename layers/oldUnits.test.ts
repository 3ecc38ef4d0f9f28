import { describe, expect, it } from 'vitest';
import type { Feature, FeatureCollection } from '../userdata/geojson';
import { OLD_UNITS_PATH, createOldUnitsLoader, oldUnitLine } from './oldUnits';

const square = (x0: number, y0: number, size: number) => ({
  type: 'Polygon' as const,
  coordinates: [[[x0, y0], [x0 + size, y0], [x0 + size, y0 + size], [x0, y0 + size], [x0, y0]]],
});
const unit = (id: number, name: unknown, geometry: Feature['geometry']): Feature => ({
  type: 'Feature',
  id,
  properties: { name, osm_id: `relation/${id}` },
  geometry,
});
// Two old wards side by side, one with a hole (an enclave of another unit), and an
// overlapping later one: the first in file order answers.
const UNITS: FeatureCollection = {
  type: 'FeatureCollection',
  features: [
    unit(1, 'Phường Kim Mã', square(105.80, 21.02, 0.01)),
    unit(2, 'Xã Tân Triều', {
      type: 'Polygon',
      coordinates: [
        [[105.81, 21.02], [105.83, 21.02], [105.83, 21.04], [105.81, 21.04], [105.81, 21.02]],
        [[105.815, 21.025], [105.825, 21.025], [105.825, 21.035], [105.815, 21.035], [105.815, 21.025]],
      ],
    }),
    unit(3, 'Phường Ngọc Khánh', square(105.805, 21.025, 0.01)),
  ],
};

describe('oldUnitLine', () => {
  it.each([
    ['inside one old ward', [105.802, 21.022], 'trước 01/7/2025: Phường Kim Mã'],
    ['inside a commune, outside its hole', [105.812, 21.03], 'trước 01/7/2025: Xã Tân Triều'],
    ['in the hole of the commune', [105.82, 21.03], undefined],
    ['where two overlap: the first of the file', [105.807, 21.027], 'trước 01/7/2025: Phường Kim Mã'],
    ['only in the later one', [105.807, 21.034], 'trước 01/7/2025: Phường Ngọc Khánh'],
    ['where no old polygon covers the point', [105.9, 21.1], undefined],
  ] as const)('%s', (_what, position, expected) => {
    expect(oldUnitLine([position[0], position[1]], UNITS)).toBe(expected);
  });

  it('says nothing before the units are loaded or for a unit without a text name', () => {
    expect(oldUnitLine([105.802, 21.022], null)).toBeUndefined();
    const nameless: FeatureCollection = { type: 'FeatureCollection', features: [unit(9, 42, square(105.8, 21.02, 0.01))] };
    expect(oldUnitLine([105.802, 21.022], nameless)).toBeUndefined();
  });
});

describe('createOldUnitsLoader', () => {
  it('loads once for concurrent and later calls', async () => {
    const paths: string[] = [];
    const load = createOldUnitsLoader(async (path) => {
      paths.push(path);
      return new Response(JSON.stringify(UNITS));
    });
    const [a, b] = await Promise.all([load(), load()]);
    expect(a?.features).toHaveLength(3);
    expect(b).toBe(a);
    expect(await load()).toBe(a);
    expect(paths).toEqual([OLD_UNITS_PATH]);
  });

  it.each([
    ['a missing file', () => new Response('not found', { status: 404 })],
    ['a file that is not GeoJSON', () => new Response('{"type":"Point"')],
  ])('gives null for %s and tries again on the next call', async (_what, failing) => {
    let calls = 0;
    const load = createOldUnitsLoader(async () => (++calls === 1 ? failing() : new Response(JSON.stringify(UNITS))));
    expect(await load()).toBeNull();
    expect((await load())?.features).toHaveLength(3);
    expect(calls).toBe(2);
  });
});
