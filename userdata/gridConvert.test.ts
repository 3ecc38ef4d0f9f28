import { describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { haversineMeters } from '../map/geometry';
import { validateGeoJson, type FeatureCollection } from './geojson';
import { GRIDS, epsgFromCrsName, gridByEpsg, gridById, type Grid } from './grids';
import { convertFromWgs84, convertToWgs84, gridProjection } from './gridConvert';
import { gridStats, offerGrids } from './gridOffer';
import { wardAt } from '../layers/pointInfo';

/** PROJ's own answer, through the EPSG database's definitions: lines of "a b" in, [a, b] pairs out. */
function cs2cs(from: string, to: string, points: readonly (readonly [number, number])[]): [number, number][] {
  const out = execFileSync('cs2cs', ['-f', '%.10f', from, to], {
    input: points.map((p) => `${p[0]} ${p[1]}`).join('\n') + '\n',
    encoding: 'utf8',
  });
  return out
    .trim()
    .split('\n')
    .map((line) => {
      const [a, b] = line.trim().split(/\s+/).map(Number);
      return [a, b];
    });
}

/** Points over the whole city and a little beyond, [lon, lat]. */
const CITY: [number, number][] = [];
for (let lon = 105.25; lon <= 106.05; lon += 0.1) {
  for (let lat = 20.55; lat <= 21.4; lat += 0.17) CITY.push([lon, lat]);
}

describe('conversion agrees with PROJ', () => {
  it.each(GRIDS.map((g) => [g.label, g] as const))('%s, both directions, within 5 cm', async (_label, grid) => {
    const projection = await gridProjection(grid);
    const epsg = `EPSG:${grid.epsg}`;

    // WGS 84 → grid. EPSG:4326 takes latitude first; the grids take easting first.
    const expectedPlane = cs2cs('EPSG:4326', epsg, CITY.map(([lon, lat]) => [lat, lon]));
    CITY.forEach(([lon, lat], i) => {
      const [x, y] = projection.fromWgs84(lon, lat);
      expect(Math.hypot(x - expectedPlane[i][0], y - expectedPlane[i][1]), `${lon},${lat}`).toBeLessThan(0.05);
    });

    // Grid → WGS 84, from the plane points PROJ gave.
    const expectedGeo = cs2cs(epsg, 'EPSG:4326', expectedPlane);
    expectedPlane.forEach(([x, y], i) => {
      const ours = projection.toWgs84(x, y);
      const theirs = [expectedGeo[i][1], expectedGeo[i][0]];
      expect(haversineMeters(ours, theirs), `${x},${y}`).toBeLessThan(0.05);
    });
  });
});

describe('epsgFromCrsName', () => {
  it.each([
    ['EPSG:5897', 5897, 'vn2000-tm3-10500'],
    ['epsg:9209', 9209, 'vn2000-tm3-10530'],
    ['urn:ogc:def:crs:EPSG::3405', 3405, 'vn2000-utm48n'],
    ['urn:ogc:def:crs:EPSG:9.1:32648', 32648, 'wgs84-utm48n'],
    [' EPSG::9208 ', 9208, 'vn2000-tm3-10445'],
    ['EPSG:35897', 35897, undefined],
    ['EPSG:4326', 4326, undefined],
    ['VN-2000', undefined, undefined],
    ['EPSG:' + '3405'.repeat(1000), undefined, undefined],
  ])('%s → %s (%s)', (name, code, id) => {
    expect(epsgFromCrsName(name)).toBe(code);
    if (code !== undefined) expect(gridByEpsg(code)?.id).toBe(id);
  });
});

const HN = gridById('vn2000-tm3-10500')!;
const UTM = gridById('vn2000-utm48n')!;

/** A square of about 200 m near the lake, in WGS 84. */
const LAKE_SQUARE: [number, number][] = [
  [105.851, 21.027],
  [105.853, 21.027],
  [105.853, 21.029],
  [105.851, 21.029],
  [105.851, 21.027],
];

/** One ward around the square and one far off, enough for the ward lookup. */
const WARDS: FeatureCollection = {
  type: 'FeatureCollection',
  features: [
    {
      type: 'Feature',
      id: 0,
      properties: { name: 'Phường Hồ Gươm' },
      geometry: { type: 'Polygon', coordinates: [[[105.84, 21.02], [105.86, 21.02], [105.86, 21.04], [105.84, 21.04], [105.84, 21.02]]] },
    },
    {
      type: 'Feature',
      id: 1,
      properties: { name: 'Xã Xa' },
      geometry: { type: 'Polygon', coordinates: [[[105.3, 20.6], [105.31, 20.6], [105.31, 20.61], [105.3, 20.61], [105.3, 20.6]]] },
    },
  ],
};

async function inGrid(grid: Grid, ring: [number, number][]): Promise<number[][]> {
  const p = await gridProjection(grid);
  return ring.map(([lon, lat]) => p.fromWgs84(lon, lat).map((v) => Math.round(v * 1000) / 1000));
}

async function planeFile(grid: Grid, extra: Record<string, unknown> = {}) {
  return {
    type: 'FeatureCollection',
    ...extra,
    features: [
      { type: 'Feature', id: 'A-1', properties: { ten: 'Lô A1' }, geometry: { type: 'Polygon', coordinates: [await inGrid(grid, LAKE_SQUARE)] } },
      { type: 'Feature', properties: null, geometry: { type: 'Point', coordinates: [...(await inGrid(grid, [LAKE_SQUARE[0]]))[0], 12.5] } },
    ],
  };
}

describe('offerGrids', () => {
  it('offers the city grid first for a file in the city grid, each option with its landing place and statistics', async () => {
    const value = await planeFile(HN);
    const offer = await offerGrids(value);
    expect(offer).not.toBeNull();
    expect(offer!.declared).toBeNull();
    const first = offer!.options[0];
    expect(first.grid).toBe(HN.id);
    expect(wardAt(first.centre, WARDS)).toBe('Phường Hồ Gươm');
    expect(first.centre[0]).toBeCloseTo(105.852, 5);
    expect(first.centre[1]).toBeCloseTo(21.028, 5);
    expect(first.stats?.count).toBe(2);
    expect(first.stats?.totalAreaHa).toBeGreaterThan(4);
    // The UTM forms put it a few hundred metres off, still in the city.
    const ids = offer!.options.map((o) => o.grid);
    expect(ids).toContain('vn2000-utm48n');
    expect(ids).toContain('wgs84-utm48n');
    // Grids whose meridian is far east put the file far east: not offered.
    expect(ids).not.toContain('vn2000-tm3-10700');
    // The other options' statistics come on request, each of its own conversion.
    const utm = offer!.options.find((o) => o.grid === 'vn2000-utm48n')!;
    expect(utm.stats).toBeNull();
    const utmStats = await gridStats(value, utm.grid);
    expect(utmStats.count).toBe(2);
    expect(utmStats.bbox![3]).toBeGreaterThan(first.stats!.bbox![3] + 0.004);
  });

  it('offers every grid to a file that names WGS 84 while holding metres', async () => {
    const offer = await offerGrids(await planeFile(HN, { crs: { type: 'name', properties: { name: 'urn:ogc:def:crs:EPSG::4326' } } }));
    expect(offer!.declared).toBeNull();
    expect(offer!.options[0].grid).toBe(HN.id);
  });

  it('takes the grid a crs member names, alone, wherever the member stands', async () => {
    const crs = { type: 'name', properties: { name: 'EPSG:3405' } };
    const before = await planeFile(UTM, { crs });
    const after = { ...(await planeFile(UTM)), crs };
    expect(Object.keys(after).at(-1)).toBe('crs');
    for (const value of [before, after]) {
      const offer = await offerGrids(value);
      expect(offer!.declared).toBe(UTM.id);
      expect(offer!.options.map((o) => o.grid)).toEqual([UTM.id]);
      expect(wardAt(offer!.options[0].centre, WARDS)).toBe('Phường Hồ Gươm');
    }
  });

  it.each([
    ['metres far from the city in every grid', { type: 'Point', coordinates: [587000, 1200000] }],
    ['degrees and metres mixed in one geometry', { type: 'MultiPoint', coordinates: [[105.85, 21.03], [587000, 2323000]] }],
    ['absurd numbers', { type: 'Point', coordinates: [1e300, -1e300] }],
    ['no positions', { type: 'FeatureCollection', features: [] }],
    ['metres in a grid it names that we do not know', { type: 'Point', coordinates: [587000, 2323000], crs: { properties: { name: 'EPSG:9210' } } }],
    ['not an object', [587000, 2323000]],
  ])('offers nothing for %s', async (_name, value) => {
    expect(await offerGrids(value)).toBeNull();
  });
});

describe('conversion of a whole file', () => {
  it('keeps ids, properties and altitudes, drops the crs, and validates', async () => {
    const input = await planeFile(HN, { crs: { type: 'name', properties: { name: 'EPSG:5897' } }, name: 'lo' });
    const projection = await gridProjection(HN);
    const out = convertToWgs84(input, projection);
    expect(out.features.map((f) => [f.id, f.properties])).toEqual([
      ['A-1', { ten: 'Lô A1' }],
      [1, {}],
    ]);
    expect(out.features[1].geometry).toMatchObject({ type: 'Point' });
    const point = (out.features[1].geometry as unknown as { coordinates: number[] }).coordinates;
    expect(point[2]).toBe(12.5);
    expect(haversineMeters(point, LAKE_SQUARE[0])).toBeLessThan(0.01);
    expect(() => validateGeoJson(out)).not.toThrow();
  });

  it('writes back the input within a centimetre, altitudes untouched, naming its grid', async () => {
    for (const grid of [HN, UTM]) {
      const input = await planeFile(grid);
      const projection = await gridProjection(grid);
      const back = convertFromWgs84(convertToWgs84(input, projection), projection);
      expect(back.crs.properties.name).toBe(`urn:ogc:def:crs:EPSG::${grid.epsg}`);
      const pairs: [number[], number[]][] = [];
      const ours = back.features.map((f) => f.geometry) as unknown as { coordinates: unknown }[];
      const theirs = input.features.map((f) => f.geometry);
      const flat = (c: unknown): number[][] => (typeof (c as unknown[])[0] === 'number' ? [c as number[]] : (c as unknown[]).flatMap(flat));
      theirs.forEach((g, i) => {
        const a = flat(ours[i].coordinates);
        const b = flat(g.coordinates);
        expect(a.length).toBe(b.length);
        a.forEach((p, k) => pairs.push([p, b[k]]));
      });
      for (const [p, q] of pairs) {
        expect(Math.hypot(p[0] - q[0], p[1] - q[1])).toBeLessThan(0.01);
        expect(p.slice(2)).toEqual(q.slice(2));
      }
    }
  });
});
