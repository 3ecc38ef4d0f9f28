import { describe, expect, it } from 'vitest';
import { haversineMeters } from '../map/geometry';
import { gridById } from './grids';
import { DEFAULT_GRID } from './gridPosition';
import { areaText, cornerTable, parseParcel, problemText } from './parcel';
import { parcelShape } from './parcelLayer';
import { cs2cs } from './testing/cs2cs';

/** A four-corner parcel as its certificate lists it, [X, Y]. */
const CORNERS: [number, number][] = [
  [2326575.9, 588232.08],
  [2326590.12, 588255.31],
  [2326568.44, 588270.02],
  [2326552.7, 588246.55],
];

/** The trapezoid form of the shoelace area, worked apart from the code under test. */
function trapezoidArea(c: readonly [number, number][]): number {
  let s = 0;
  for (let i = 0; i < c.length; i++) {
    const [x1, y1] = c[i];
    const [x2, y2] = c[(i + 1) % c.length];
    s += (x1 + x2) * (y2 - y1);
  }
  return Math.abs(s) / 2;
}

describe('parseParcel', () => {
  it.each([
    ['STT X Y with spaces', '1 2326575.90 588232.08\n2 2326590.12 588255.31\n3 2326568.44 588270.02\n4 2326552.70 588246.55'],
    ['tabs and decimal commas, a heading', 'STT\tX (m)\tY (m)\n1\t2326575,90\t588232,08\n2\t2326590,12\t588255,31\n3\t2326568,44\t588270,02\n4\t2326552,70\t588246,55'],
    ['X Y with semicolons, blank lines', '2326575,90; 588232,08\n\n2326590,12; 588255,31\r\n2326568,44;588270,02\n  2326552,70 ; 588246,55  \n'],
    ['the first corner repeated to close', '1 2326575.90 588232.08\n2 2326590.12 588255.31\n3 2326568.44 588270.02\n4 2326552.70 588246.55\n1 2326575.90 588232.08'],
    ['Y before X, grouped thousands', '588.232,08 2.326.575,90\n588.255,31 2.326.590,12\n588.270,02 2.326.568,44\n588.246,55 2.326.552,70'],
  ])('reads %s', (_name, text) => {
    const parcel = parseParcel(text);
    expect(parcel.problems).toEqual([]);
    expect(parcel.corners.map((c) => [c.x, c.y])).toEqual(CORNERS);
    // The plane area the certificate states, and the edges from each corner to the next.
    expect(Math.abs(parcel.area - trapezoidArea(CORNERS))).toBeLessThan(0.01);
    expect(areaText(parcel.area)).toBe('742,5 m²');
    expect(parcel.edges.map((e) => Math.round(e.length * 100) / 100)).toEqual([27.24, 26.2, 28.26, 27.34]);
    expect(parcel.perimeter).toBeCloseTo(27.2368 + 26.1994 + 28.2593 + 27.3427, 3);
  });

  it('names the corners as the table does', () => {
    const parcel = parseParcel('M1 2326575.90 588232.08\nM2 2326590.12 588255.31\nM3 2326568.44 588270.02');
    expect(parcel.corners.map((c) => c.label)).toEqual(['M1', 'M2', 'M3']);
    expect(parcel.edges.map((e) => `${e.from.label}-${e.to.label}`)).toEqual(['M1-M2', 'M2-M3', 'M3-M1']);
  });

  it('gives each line it cannot take its number and why, and keeps the others', () => {
    const parcel = parseParcel(
      [
        'STT X Y',
        '1 2326575.90 588232.08',
        '2 2326590,1o 588255,31',
        '3 2326568.44',
        '4 2326552.70 588246.55 27.34',
        '5 2326552.70 588246.55',
        '6 2326552.70 588246.55',
        '7 23265.70 58824.55',
        '8 2326568.44 2326568.44',
      ].join('\n'),
    );
    const range = 'cần X (hướng bắc, khoảng 2,3 triệu mét) và Y (hướng đông, vài trăm nghìn mét).';
    expect(parcel.problems.map(problemText)).toEqual([
      'Dòng 3: không đọc được “2326590,1o” thành số.',
      'Dòng 4: ' + range,
      'Dòng 5: có 4 cột; cần “X Y” hoặc “STT X Y”.',
      'Dòng 7: trùng với đỉnh ở dòng 6.',
      'Dòng 8: ' + range,
      'Dòng 9: ' + range,
      'Cần ít nhất 3 đỉnh để thành một thửa đất.',
    ]);
    expect(parcel.corners.map((c) => c.line)).toEqual([2, 6]);
  });

  it('warns of a ring that crosses itself, naming the edges', () => {
    // Corners 2 and 3 exchanged: a bow tie.
    const parcel = parseParcel('1 2326575.90 588232.08\n2 2326568.44 588270.02\n3 2326590.12 588255.31\n4 2326552.70 588246.55');
    expect(parcel.problems.map(problemText)).toEqual(['Cạnh 1–2 và cạnh 3–4 cắt nhau: thứ tự các đỉnh có thể chưa đúng.']);
  });

  it('gives the corner table back in a form it reads again', () => {
    const parcel = parseParcel('A 2326575.9 588232.08\nB 2326590.12 588255.31\nC 2326568.44 588270.02\nD 2326552.7 588246.55');
    const table = cornerTable(parcel.corners);
    expect(table.split('\n')[1]).toBe('A\t2326575,90\t588232,08');
    expect(parseParcel(table).corners).toEqual(parcel.corners.map((c) => ({ ...c, line: c.line + 1 })));
  });
});

describe('parcelShape', () => {
  const text = CORNERS.map(([x, y], i) => `${i + 1} ${x} ${y}`).join('\n');

  it('puts the corners where PROJ puts them (EPSG:5897), within 5 cm, as one closed polygon', async () => {
    const { collection, problems } = await parcelShape(parseParcel(text), DEFAULT_GRID);
    expect(problems).toEqual([]);
    const geometry = collection!.features[0].geometry as { type: string; coordinates: [number, number][][] };
    expect(geometry.type).toBe('Polygon');
    const ring = geometry.coordinates[0];
    expect(ring).toHaveLength(5);
    expect(ring[4]).toEqual(ring[0]);
    const expected = cs2cs('EPSG:5897', 'EPSG:4326', CORNERS.map(([x, y]) => [y, x])).map(([lat, lon]) => [lon, lat]);
    for (const corner of ring.slice(0, 4)) {
      const nearest = Math.min(...expected.map((e) => haversineMeters(corner, e)));
      expect(nearest).toBeLessThan(0.05);
    }
    expect(collection!.features[0].properties).toEqual({ dien_tich: '742,5 m²' });
  });

  it('reports the corners a far grid puts away from the city', async () => {
    const { problems } = await parcelShape(parseParcel(text), gridById('vn2000-tm3-10700')!);
    expect(problems.map(problemText)).toEqual([1, 2, 3, 4].map((n) => `Dòng ${n}: theo lưới TM-3 107°00′, đỉnh này nằm xa Hà Nội.`));
  });
});
