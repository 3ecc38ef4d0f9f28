import { describe, expect, it } from 'vitest';
import type { Feature, FeatureCollection } from './geojson';
import { BODY_SLICE_FEATURES, decodeBody, encodeBody, isLayerBody, type LayerBody } from './layerBody';

/** Features with texts of many UTF-8 lengths, so byte and character offsets differ. */
function collection(count: number): FeatureCollection {
  const features: Feature[] = Array.from({ length: count }, (_, i) => ({
    type: 'Feature',
    id: i % 3 === 0 ? `A-${i}` : i,
    properties: { ten: 'Lô đất số ' + i + ' — Đông Anh 🏠'.repeat(i % 4), dien_tich: i * 1.5 },
    geometry: i % 5 === 0 ? null : { type: 'Point', coordinates: [105.8 + i / 1e5, 21] },
  }));
  return { type: 'FeatureCollection', features };
}

describe('stored form of a collection', () => {
  it('gives back the same collection, and its text is the collection as JSON', async () => {
    for (const count of [0, 1, BODY_SLICE_FEATURES, BODY_SLICE_FEATURES + 1, 2 * BODY_SLICE_FEATURES + 7]) {
      const data = collection(count);
      const body = encodeBody(data);
      expect(body.count).toBe(count);
      expect(body.slices).toHaveLength(Math.ceil(count / BODY_SLICE_FEATURES));
      expect(isLayerBody(body)).toBe(true);
      expect(await decodeBody(body), `${count} features`).toEqual(data);
      expect(JSON.parse(await body.blob.text())).toEqual(data);
      // The map's copy: the same geometries in the same order, nothing else.
      expect(JSON.parse(await body.drawing!.text())).toEqual({
        type: 'GeometryCollection',
        geometries: data.features.flatMap((f) => (f.geometry ? [f.geometry] : [])),
      });
    }
  });

  it("leaves features without a geometry out of the map's copy, whole slices of them too", async () => {
    const data = collection(2 * BODY_SLICE_FEATURES + 2);
    data.features.forEach((f, i) => {
      if (i < BODY_SLICE_FEATURES || i === 2 * BODY_SLICE_FEATURES) f.geometry = null;
    });
    const geometries = data.features.flatMap((f) => (f.geometry ? [f.geometry] : []));
    expect(JSON.parse(await encodeBody(data).drawing!.text())).toEqual({ type: 'GeometryCollection', geometries });
    expect(geometries.length).toBeGreaterThan(0);
  });

  it('refuses a damaged form instead of yielding part of it', async () => {
    const body = encodeBody(collection(BODY_SLICE_FEATURES + 5));
    const cases: [string, LayerBody][] = [
      ['count', { ...body, count: body.count + 1 }],
      ['cut', { ...body, blob: body.blob.slice(0, body.blob.size - 40) }],
      ['shifted', { ...body, slices: body.slices.map(([a, b]) => [a + 1, b] as const) }],
    ];
    for (const [name, damaged] of cases) {
      const outcome = isLayerBody(damaged) ? await decodeBody(damaged).then(() => 'decoded', () => 'refused') : 'refused';
      expect(outcome, name).toBe('refused');
    }
  });
});
