import { describe, expect, it } from 'vitest';
import { cs2cs } from './testing/cs2cs';
import { gridById } from './grids';
import { DEFAULT_GRID, formatMetres, gridPointText, toGridPoint } from './gridPosition';

describe('a clicked point in the grid', () => {
  /** Points across the city, [lon, lat]. */
  const city: [number, number][] = [];
  for (let lon = 105.29; lon <= 106.01; lon += 0.12) for (let lat = 20.57; lat <= 21.38; lat += 0.135) city.push([lon, lat]);

  it.each([
    ['EPSG:5897', DEFAULT_GRID],
    ['EPSG:3405', gridById('vn2000-utm48n')!],
  ])('gives X (northing) and Y (easting) as PROJ does for %s, within 5 cm', async (epsg, grid) => {
    const expected = cs2cs('EPSG:4326', epsg, city.map(([lon, lat]) => [lat, lon]));
    for (let i = 0; i < city.length; i++) {
      const p = await toGridPoint(grid, city[i]);
      expect(Math.hypot(p.x - expected[i][1], p.y - expected[i][0]), String(city[i])).toBeLessThan(0.05);
    }
  });

  it('is written in the Vietnamese format with both decimals', () => {
    expect(gridPointText(DEFAULT_GRID, { x: 2326575.9, y: 588232.08 })).toBe(
      'VN-2000 (TM-3 105°00′): X = 2.326.575,90 m · Y = 588.232,08 m',
    );
    expect([588232, 588232.004, 588232.5, 999.999].map(formatMetres)).toEqual(['588.232,00', '588.232,00', '588.232,50', '1.000,00']);
  });
});
