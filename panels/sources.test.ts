import { describe, expect, it } from 'vitest';
import { CATALOG, findCatalogLayer } from '../layers/catalog';
import { DATA_SOURCES, dataCell, gatherDocuments } from './sources';

describe('gatherDocuments', () => {
  const gathered = gatherDocuments(CATALOG);

  it('lists each document once, newest first', () => {
    expect(gathered.map((g) => g.doc.number)).toEqual([
      '2512/QĐ-UBND',
      '1656/NQ-UBTVQH15',
      '1668/QĐ-TTg',
      '1569/QĐ-TTg',
      '1045/QĐ-UBND',
      '519/QĐ-TTg',
      '1259/QĐ-TTg',
    ]);
  });

  it('519/QĐ-TTg carries the three transport layers in catalog order', () => {
    const entry = gathered.find((g) => g.doc.number === '519/QĐ-TTg')!;
    expect(entry.layers).toEqual([
      'Mạng lưới đường sắt đô thị (quy hoạch)',
      'Đường vành đai (quy hoạch)',
      'Hạ tầng giao thông (quy hoạch)',
    ]);
  });

  it('undated documents sort last and ties keep the gathering order', () => {
    const layer = (title: string, docs: [string, string | undefined][]) =>
      ({ ...CATALOG[0], title, documents: docs.map(([number, issuedDate]) => ({ ...CATALOG[0].documents[0], number, issuedDate })) }) as never;
    const out = gatherDocuments([
      layer('A', [['x', undefined], ['y', '2020-01-01']]),
      layer('B', [['z', '2020-01-01'], ['x', undefined]]),
    ]);
    expect(out.map((g) => [g.doc.number, g.layers.join('; ')])).toEqual([
      ['y', 'A'],
      ['z', 'B'],
      ['x', 'A; B'],
    ]);
  });
});

describe('dataCell', () => {
  it('shipped data, imported data, missing', () => {
    const shipped = CATALOG.find((l) => l.dataStatus === 'available')!;
    const chung = findCatalogLayer('qh-chung')!;
    expect(dataCell(shipped, [])).toBe('Có');
    expect(dataCell(chung, [])).toBe('Thiếu');
    expect(dataCell(chung, [{ targetLayerId: 'qh-chung' }])).toBe('Tự nhập');
    expect(dataCell(chung, [{ targetLayerId: null }])).toBe('Thiếu');
  });
});

it('the data sources, each with a link', () => {
  expect(DATA_SOURCES.map((s) => s.name)).toEqual([
    'Cổng thông tin quy hoạch, kế hoạch sử dụng đất Hà Nội',
    'Hệ thống văn bản TP Hà Nội',
    'OpenStreetMap',
    'OpenMapTiles',
    'Protomaps basemap',
    'OpenFreeMap',
    'Nominatim',
  ]);
  for (const s of DATA_SOURCES) expect(s.url).toMatch(/^https:\/\//);
});
