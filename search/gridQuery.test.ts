import { describe, expect, it } from 'vitest';
import { haversineMeters } from '../map/geometry';
import { cs2cs } from '../userdata/testing/cs2cs';
import { describeGridQuery, gridQueryResults, parseGridQuery } from './gridQuery';

describe('parseGridQuery', () => {
  it.each([
    'X: 2326575.90 Y: 588232.08',
    'X=2326575,90; Y=588232,08',
    '2326575.90 588232.08',
    '2326575.90, 588232.08',
    '2326575,90 588232,08',
    '2326575,90, 588232,08',
    '  x = 2326575.90 m ;  y = 588232.08 m ',
    'X = 2.326.575,90 m · Y = 588.232,08 m',
    'Y: 588232.08 X: 2326575.90',
  ])('reads %j as X 2326575.90, Y 588232.08', (text) => {
    const p = parseGridQuery(text);
    expect(p).not.toBeNull();
    expect(p!.x).toBeCloseTo(2326575.9, 6);
    expect(p!.y).toBeCloseTo(588232.08, 6);
    expect(p!.swapped).toBe(false);
  });

  it.each(['588232.08 2326575.90', '588232,08; 2326575,90', 'X: 588232.08 Y: 2326575.90'])(
    'takes the easting typed first, %j, as exchanged',
    (text) => {
      expect(parseGridQuery(text)).toEqual({ x: 2326575.9, y: 588232.08, swapped: true });
    },
  );

  it.each([
    '21.0287, 105.8525', // degrees
    '12 34',
    '2326575.90 700000', // an easting east of every grid of the city
    '1500000 588232', // a northing far south
    '2326575 2326575',
    '2326575.90 588232.08 12', // three numbers
    'X: 2326575.90', // one number
    'số 2326575 ngõ 588232',
  ])('leaves %j to the other readings', (text) => {
    expect(parseGridQuery(text)).toBeNull();
  });

  it('describes the pair in the cadastral grid, in the Vietnamese number format', () => {
    expect(describeGridQuery({ x: 2326575.9, y: 588232.08 })).toBe(
      'tọa độ VN-2000 (TM-3 105°00′): X = 2.326.575,90 m · Y = 588.232,08 m',
    );
  });
});

/** Points across the city, [lon, lat]. */
const CITY: [number, number][] = [];
for (let lon = 105.3; lon <= 106.0; lon += 0.14) for (let lat = 20.6; lat <= 21.38; lat += 0.13) CITY.push([lon, lat]);

describe('gridQueryResults agree with PROJ', () => {
  it('puts the typed TM-3 105°00′ numbers where EPSG:5897 does, and the UTM reading where EPSG:3405 does, within 5 cm', async () => {
    // The certificate's numbers of each point: PROJ's plane position, to the centimetre.
    const plane = cs2cs('EPSG:4326', 'EPSG:5897', CITY.map(([lon, lat]) => [lat, lon])).map(
      ([e, n]) => [Math.round(e * 100) / 100, Math.round(n * 100) / 100] as const,
    );
    const tm3 = cs2cs('EPSG:5897', 'EPSG:4326', plane);
    const utm = cs2cs('EPSG:3405', 'EPSG:4326', plane);
    for (let i = 0; i < plane.length; i++) {
      const [e, n] = plane[i];
      const typed = `X: ${n.toFixed(2)} Y: ${e.toFixed(2)}`;
      const parsed = parseGridQuery(typed);
      expect(parsed, typed).not.toBeNull();
      const [first, second] = await gridQueryResults(parsed!);
      expect(haversineMeters([first.lon, first.lat], [tm3[i][1], tm3[i][0]]), typed).toBeLessThan(0.05);
      expect(haversineMeters([second.lon, second.lat], [utm[i][1], utm[i][0]]), typed).toBeLessThan(0.05);
    }
  });

  it('titles the position as typed degrees are titled and names each grid', async () => {
    const [first, second] = await gridQueryResults(parseGridQuery('2326575.90 588232.08')!);
    expect(first.title).toMatch(/^21\.\d{6}, 105\.\d{6}$/);
    expect(first.title).toBe(`${first.lat.toFixed(6)}, ${first.lon.toFixed(6)}`);
    expect(first).toMatchObject({ subtitle: 'Tọa độ VN-2000 · TM-3 105°00′', kind: 'coordinate', confidence: 'exact' });
    expect(second.subtitle).toBe('Tọa độ VN-2000 · UTM 48N');
    const apart = haversineMeters([first.lon, first.lat], [second.lon, second.lat]);
    expect(apart).toBeGreaterThan(500);
    expect(apart).toBeLessThan(900);
    expect(second.note).toContain(`${Math.round(apart)} m`);
  });
});
