import { describe, expect, it } from 'vitest';
import { isReady, proposedName, statFigures, typeLine, type ImportForm, type ImportPreview } from './importForm';
import { computeImportStats, validateGeoJson, type ImportStats } from './geojson';
import { encodeBody } from './layerBody';

const preview: ImportPreview = (() => {
  const data = validateGeoJson({ type: 'Point', coordinates: [105.85, 21.03] });
  return { fileName: 'a.geojson', body: Promise.resolve(encodeBody(data)), stats: computeImportStats(data) };
})();

const form: ImportForm = {
  name: 'Lô A1',
  target: '',
  status: 'unverified',
  documentNumber: '',
  source: 'Sở QH-KT, 01/2026',
  consent: true,
};

describe('readiness of the declaration', () => {
  it.each<[string, ImportPreview | null, Partial<ImportForm>, boolean]>([
    ['complete, unverified without a number', preview, {}, true],
    ['no preview', null, {}, false],
    ['a name of spaces', preview, { name: '   ' }, false],
    ['no consent', preview, { consent: false }, false],
    ['a source of spaces', preview, { source: '  \t ' }, false],
    ['approved needs a number', preview, { status: 'approved' }, false],
    ['approved with a number of spaces', preview, { status: 'approved', documentNumber: '  ' }, false],
    ['approved with a number', preview, { status: 'approved', documentNumber: '1045/QĐ-UBND' }, true],
    ['adjusted needs a number', preview, { status: 'adjusted' }, false],
    ['draft does not', preview, { status: 'draft' }, true],
  ])('%s', (_label, p, changes, ready) => {
    expect(isReady(p, { ...form, ...changes })).toBe(ready);
  });
});

describe('proposed layer name', () => {
  it.each([
    ['Lô-A1.GeoJSON', 'Lô-A1'],
    ['ranh.json', 'ranh'],
    ['data.txt', 'data.txt'],
    ['a.geojson.json', 'a.geojson'],
    ['.geojson', ''],
  ])('%s → %s', (file, name) => expect(proposedName(file)).toBe(name));
});

const stats = (s: Partial<ImportStats>): ImportStats => ({
  count: 0,
  byType: {},
  bbox: null,
  totalAreaHa: 0,
  totalLengthKm: 0,
  propertyKeys: [],
  ...s,
});

describe('statistics preview', () => {
  it('figures: count with separators, area from 1 ha, length from 0.01 km', () => {
    expect(statFigures(stats({ count: 1234 }))).toEqual(['1.234', '—', '—']);
    expect(statFigures(stats({ count: 3, totalAreaHa: 1234.56, totalLengthKm: 0.01 }))).toEqual(['3', '1.234,6', '0,01']);
    expect(statFigures(stats({ totalAreaHa: 0.99, totalLengthKm: 0.0099 }))).toEqual(['0', '—', '—']);
    expect(statFigures(stats({ totalAreaHa: 1, totalLengthKm: 12.345 }))).toEqual(['0', '1', '12,35']);
  });

  it('type line: plain counts, the first eight keys and an ellipsis', () => {
    expect(typeLine(stats({}))).toBe('Kiểu: ');
    expect(typeLine(stats({ byType: { Polygon: 1234, null: 1 }, propertyKeys: ['a', 'b'] }))).toBe(
      'Kiểu: Polygon 1234, null 1 · Thuộc tính: a, b',
    );
    const eleven = 'abcdefghijk'.split('');
    expect(typeLine(stats({ byType: { Point: 2 }, propertyKeys: eleven }))).toBe(
      'Kiểu: Point 2 · Thuộc tính: a, b, c, d, e, f, g, h…',
    );
    expect(typeLine(stats({ byType: { Point: 2 }, propertyKeys: ['k'.repeat(5000)] }))).toBe(
      'Kiểu: Point 2 · Thuộc tính: ' + 'k'.repeat(120) + '…',
    );
    expect(typeLine(stats({ byType: { Point: 2 }, propertyKeys: eleven.slice(0, 8) }))).toBe(
      'Kiểu: Point 2 · Thuộc tính: a, b, c, d, e, f, g, h',
    );
  });
});
