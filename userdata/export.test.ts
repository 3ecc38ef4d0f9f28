import { describe, expect, it } from 'vitest';
import { allLayersCollection, geoJsonFileName, geoJsonText, layerMetadata } from './export';
import type { UserLayerWithFeatures } from './userLayer';

const layer = (id: string, features: UserLayerWithFeatures['data']['features'], extra: Partial<UserLayerWithFeatures> = {}): UserLayerWithFeatures => ({
  id,
  title: 'Lớp ' + id,
  fileName: id + '.json',
  targetLayerId: null,
  legalStatus: 'approved',
  documentNumber: '1045/QĐ-UBND',
  sourceNote: 'Sở QH-KT, 01/2026',
  color: '#f0782c',
  importedAt: '2026-01-02T03:04:05.678Z',
  data: { type: 'FeatureCollection', features },
  ...extra,
});
const point = { type: 'Point' as const, coordinates: [105.8, 21] };

describe('GeoJSON files', () => {
  it.each([
    ['lo-a1', 'lo-a1.geojson'],
    ['a.geojson', 'a.geojson'],
    ['a.GEOJSON', 'a.GEOJSON.geojson'],
    ['a.json', 'a.json.geojson'],
  ])('file name of %s', (name, file) => expect(geoJsonFileName(name)).toBe(file));

  it('writes two-space JSON with metadata after the collection members', () => {
    const l = layer('a', []);
    const text = geoJsonText(l.data, layerMetadata(l));
    expect(text).toBe(
      [
        '{',
        '  "type": "FeatureCollection",',
        '  "features": [],',
        '  "metadata": {',
        '    "title": "Lớp a",',
        '    "legalStatus": "approved",',
        '    "documentNumber": "1045/QĐ-UBND",',
        '    "source": "Sở QH-KT, 01/2026",',
        '    "importedAt": "2026-01-02T03:04:05.678Z"',
        '  }',
        '}',
      ].join('\n'),
    );
    expect(geoJsonText(l.data)).toBe('{\n  "type": "FeatureCollection",\n  "features": []\n}');
  });
});

describe('export of all layers', () => {
  it('puts every feature of every layer in list order, the declaration after its own properties', () => {
    const a = layer('a', [
      { type: 'Feature', id: 0, properties: { _layer: 'cũ', ten: 'A1', _source: 'x' }, geometry: point },
      { type: 'Feature', id: 1, properties: {}, geometry: null },
    ]);
    const b = layer('b', [{ type: 'Feature', id: 'B-1', properties: { ten: 'B1' }, geometry: point }], {
      legalStatus: 'unverified',
      documentNumber: '',
    });
    const all = allLayersCollection([a, b]);
    expect(all.features.map((f) => f.id)).toEqual([0, 1, 'B-1']);
    expect(all.features.map((f) => Object.entries(f.properties))).toEqual([
      [['ten', 'A1'], ['_layer', 'Lớp a'], ['_status', 'approved'], ['_document', '1045/QĐ-UBND'], ['_source', 'Sở QH-KT, 01/2026']],
      [['_layer', 'Lớp a'], ['_status', 'approved'], ['_document', '1045/QĐ-UBND'], ['_source', 'Sở QH-KT, 01/2026']],
      [['ten', 'B1'], ['_layer', 'Lớp b'], ['_status', 'unverified'], ['_document', ''], ['_source', 'Sở QH-KT, 01/2026']],
    ]);
    // The stored layers are left as they were.
    expect(a.data.features[0].properties).toEqual({ _layer: 'cũ', ten: 'A1', _source: 'x' });
    expect(all.features[2].geometry).toBe(point);
  });
});
