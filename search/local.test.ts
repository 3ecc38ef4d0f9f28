import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import type { FeatureCollection } from '../userdata/geojson';
import type { UserLayer } from '../userdata/userLayer';
import { buildLayerSources, searchLocalLayers, type LayerSearchSource } from './local';
import { loadTextCore } from './text';

beforeAll(async () => {
  await loadTextCore({ wasmBinary: readFileSync(resolve(import.meta.dirname, '../build/wasm/text-core.wasm')) });
});

function collection(features: Array<{ properties: Record<string, unknown>; geometry: unknown }>): FeatureCollection {
  return {
    type: 'FeatureCollection',
    features: features.map((f, i) => ({ type: 'Feature', id: i, properties: f.properties, geometry: f.geometry as never })),
  };
}

const point = (lon: number, lat: number) => ({ type: 'Point', coordinates: [lon, lat] });
const square = { type: 'Polygon', coordinates: [[[105.8, 21.0], [105.81, 21.0], [105.81, 21.01], [105.8, 21.01], [105.8, 21.0]]] };

const landmarks: LayerSearchSource = {
  layerId: 'ref-dia-danh',
  layerTitle: 'Địa danh',
  verifiedSource: true,
  source: 'OpenStreetMap (qua Overpass API)',
  data: collection([
    { properties: { name: 'Ga Hà Nội', kind: 'station' }, geometry: point(105.841, 21.024) },
    { properties: { name: 'Văn Miếu - Quốc Tử Giám' }, geometry: point(105.8355, 21.0293) },
    { properties: { name: 'Sông Hồng' }, geometry: null },
    { properties: { name: 'Văn Miếu' }, geometry: square },
  ]),
};

const userSource: LayerSearchSource = {
  layerId: 'user-abc',
  layerTitle: 'Lô đất của tôi',
  verifiedSource: false,
  source: 'Bản vẽ tự số hoá',
  data: collection([
    { properties: { ky_hieu: 12 }, geometry: square },
    { properties: { count: 3, ok: true }, geometry: point(105.8, 21) },
    ...Array.from({ length: 4 }, () => ({ properties: {}, geometry: point(105.8, 21) })),
    { properties: { ghi_chu: 'đất ở Giảng Võ' }, geometry: point(105.82, 21.03) },
  ]),
};

describe('searchLocalLayers', () => {
  it('matches folded tokens as substrings and ranks exact, prefix, then other matches', () => {
    const found = searchLocalLayers('van mieu', [landmarks]);
    expect(found.map((r) => [r.id, r.score])).toEqual([
      ['local:ref-dia-danh:3', 32],
      ['local:ref-dia-danh:1', 22],
    ]);
    // A token need not be a whole word.
    expect(searchLocalLayers('ga', [landmarks]).map((r) => r.title)).toContain('Ga Hà Nội');
  });

  it('fills the record by geometry and by how trustworthy the source is', () => {
    const [polygon, pointResult] = searchLocalLayers('Văn Miếu', [landmarks]);
    expect(polygon).toMatchObject({
      title: 'Văn Miếu',
      subtitle: 'Địa danh',
      kind: 'feature',
      confidence: 'approx',
      note: 'Theo OpenStreetMap (qua Overpass API).',
      source: 'OpenStreetMap (qua Overpass API)',
      bbox: [105.8, 21.0, 105.81, 21.01],
    });
    expect(pointResult.confidence).toBe('exact');
    expect(pointResult.bbox).toBeUndefined();
    const [user] = searchLocalLayers('12', [userSource]);
    expect(user).toMatchObject({
      id: 'local:user-abc:0',
      title: '12',
      confidence: 'unverified',
      note: 'Dữ liệu tự nhập, chưa xác minh nguồn.',
      score: 30,
    });
  });

  it('names unnamed features by position, skips null geometry and features without text', () => {
    expect(searchLocalLayers('giang vo', [userSource]).map((r) => r.title)).toEqual(['Đối tượng 7']);
    expect(searchLocalLayers('song hong', [landmarks])).toEqual([]);
    expect(searchLocalLayers('3', [userSource]).map((r) => r.id)).toEqual([]);
    expect(searchLocalLayers('   ', [landmarks])).toEqual([]);
  });

  it('keeps the found order among equal scores and cuts at the limit', () => {
    const many: LayerSearchSource = {
      ...landmarks,
      data: collection(Array.from({ length: 30 }, (_, i) => ({ properties: { name: `Chợ ${i}` }, geometry: point(105.8, 21) }))),
    };
    const found = searchLocalLayers('cho', [many], 10);
    expect(found.map((r) => r.id)).toEqual(Array.from({ length: 10 }, (_, i) => `local:ref-dia-danh:${i}`));
  });
});

describe('buildLayerSources', () => {
  it('offers loaded shipped layers except the wards, then user layers with their source note or file name', () => {
    const fc = collection([]);
    const user = (id: string, sourceNote: string): UserLayer =>
      ({ id, title: `Lớp ${id}`, fileName: `${id}.geojson`, sourceNote, data: fc }) as unknown as UserLayer;
    const sources = buildLayerSources({ 'dia-gioi-xa': fc, 'ref-metro': fc }, [user('a', 'Sở QH-KT'), user('b', '  ')]);
    expect(sources.map((s) => [s.layerId, s.verifiedSource, s.source])).toEqual([
      ['ref-metro', true, expect.any(String)],
      ['user-a', false, 'Sở QH-KT'],
      ['user-b', false, 'b.geojson'],
    ]);
  });
});
