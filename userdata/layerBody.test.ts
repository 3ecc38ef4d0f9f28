import { describe, expect, it } from 'vitest';
import type { Geometry } from '../map/geometry';
import type { Feature, FeatureCollection } from './geojson';
import { BODY_SLICE_FEATURES, DRAWN_GROUP, decodeBody, encodeBody, isLayerBody, type LayerBody } from './layerBody';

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

/** Members of the map's copy: the parts in runs of `DRAWN_GROUP`. */
function groups(type: string, parts: unknown[]): unknown[] {
  const members: unknown[] = [];
  for (let i = 0; i < parts.length; i += DRAWN_GROUP) members.push({ type, coordinates: parts.slice(i, i + DRAWN_GROUP) });
  return members;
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
      // The map's copy: the points in the features' order, nothing else.
      const points = data.features.flatMap((f) => (f.geometry?.type === 'Point' ? [f.geometry.coordinates] : []));
      expect(JSON.parse(await body.drawing!.text())).toEqual({ type: 'GeometryCollection', geometries: groups('MultiPoint', points) });
    }
  });

  it("leaves features without a geometry out of the map's copy, whole slices of them too", async () => {
    const data = collection(2 * BODY_SLICE_FEATURES + 2);
    data.features.forEach((f, i) => {
      if (i < BODY_SLICE_FEATURES || i === 2 * BODY_SLICE_FEATURES) f.geometry = null;
    });
    const points = data.features.flatMap((f) => (f.geometry?.type === 'Point' ? [f.geometry.coordinates] : []));
    expect(JSON.parse(await encodeBody(data).drawing!.text())).toEqual({ type: 'GeometryCollection', geometries: groups('MultiPoint', points) });
    expect(points.length).toBeGreaterThan(0);
  });

  it("gathers the map's copy by kind in groups, in the features' order, across slices and out of collections", async () => {
    const square = (x: number): number[][][] => [[[x, 21], [x + 1, 21], [x + 1, 22], [x, 21]]];
    const holed: number[][][] = [...square(10), [[10.2, 21.2], [10.4, 21.2], [10.4, 21.4], [10.2, 21.2]]];
    const line = (x: number): number[][] => [[x, 21], [x + 1, 22]];
    const cases: [string, Geometry[], Geometry[]][] = [
      ['nothing', [], []],
      ['one kind', [{ type: 'Polygon', coordinates: square(1) }], [{ type: 'MultiPolygon', coordinates: [square(1)] }]],
      [
        'kinds mixed, multi-part shapes split into their parts, holes kept with their shell',
        [
          { type: 'Point', coordinates: [1, 2] },
          { type: 'Polygon', coordinates: holed },
          { type: 'MultiLineString', coordinates: [line(1), line(2)] },
          { type: 'MultiPolygon', coordinates: [square(3), square(4)] },
          { type: 'LineString', coordinates: line(3) },
          { type: 'MultiPoint', coordinates: [[3, 4], [5, 6]] },
        ],
        [
          { type: 'MultiPolygon', coordinates: [holed, square(3), square(4)] },
          { type: 'MultiLineString', coordinates: [line(1), line(2), line(3)] },
          { type: 'MultiPoint', coordinates: [[1, 2], [3, 4], [5, 6]] },
        ],
      ],
      [
        'collections, nested ones too',
        [
          {
            type: 'GeometryCollection',
            geometries: [
              { type: 'LineString', coordinates: line(7) },
              { type: 'GeometryCollection', geometries: [{ type: 'Point', coordinates: [7, 8] }] },
            ],
          },
          { type: 'Point', coordinates: [9, 9] },
        ],
        [
          { type: 'MultiLineString', coordinates: [line(7)] },
          { type: 'MultiPoint', coordinates: [[7, 8], [9, 9]] },
        ],
      ],
    ];
    // Groups fill up across slices.
    const many = Array.from({ length: 2 * DRAWN_GROUP + 3 }, (_, i): number[][] => line(i));
    cases.push([
      'groups of a kind',
      many.map((coordinates): Geometry => ({ type: 'LineString', coordinates })),
      groups('MultiLineString', many) as Geometry[],
    ]);
    for (const [name, shapes, expected] of cases) {
      // Spread over several slices, with features that have no geometry between them.
      const features: Feature[] = [];
      for (const geometry of shapes) {
        for (let i = 0; i < BODY_SLICE_FEATURES / 2; i++) features.push({ type: 'Feature', id: features.length, properties: {}, geometry: null });
        features.push({ type: 'Feature', id: features.length, properties: {}, geometry });
      }
      const body = encodeBody({ type: 'FeatureCollection', features });
      expect(JSON.parse(await body.drawing!.text()), name).toEqual({ type: 'GeometryCollection', geometries: expected });
    }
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
