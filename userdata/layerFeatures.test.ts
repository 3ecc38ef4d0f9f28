import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { mergeLocalResults, searchLocalLayers, type LayerSearchSource } from '../search/local';
import { loadTextCore } from '../search/text';
import { GeoJsonError, type FeatureCollection } from './geojson';
import { encodeBody } from './layerBody';
import { LayerFeatureIndex, inPageLayerFeatures } from './layerFeatures';
import { ReadCancelled, readUserFile } from './readClient';

beforeAll(async () => {
  await loadTextCore({ wasmBinary: readFileSync(resolve(import.meta.dirname, '../build/wasm/text-core.wasm')) });
});

function collection(...features: [properties: Record<string, unknown>, geometry: unknown][]): FeatureCollection {
  return {
    type: 'FeatureCollection',
    features: features.map(([properties, geometry], i) => ({ type: 'Feature', id: i, properties, geometry: geometry as never })),
  };
}

const ring = (x: number, y: number, size: number) => [[x, y], [x + size, y], [x + size, y + size], [x, y + size], [x, y]];
const square = (x: number, y: number, size: number) => ({ type: 'Polygon', coordinates: [ring(x, y, size)] });

describe('the holder of the user layers features', () => {
  it('finds the polygons at a point from the stored text, holes and all, never lines or points', async () => {
    const parcels = collection(
      [{ ten: 'Ô có sân trong' }, { type: 'Polygon', coordinates: [ring(0, 0, 4), ring(1, 1, 1)] }],
      [{ ten: 'Hai khu' }, { type: 'MultiPolygon', coordinates: [[ring(10, 10, 1)], [ring(20, 20, 1)]] }],
      [{ ten: 'Đường' }, { type: 'LineString', coordinates: [[0, 0.5], [4, 0.5]] }],
      [{ ten: 'Cây xăng' }, { type: 'Point', coordinates: [3, 3] }],
      [{ ten: 'Không hình' }, null],
    );
    const held = new LayerFeatureIndex();
    expect(await held.add('a', { blob: encodeBody(parcels).blob, count: 5 })).toBe(true);
    const cases: [what: string, at: [number, number], names: string[]][] = [
      ['inside a polygon', [0.5, 3], ['Ô có sân trong']],
      ['in its hole', [1.5, 1.5], []],
      ['on a line inside the polygon: the polygon only', [2, 0.5], ['Ô có sân trong']],
      ['on a point inside the polygon: the polygon only', [3, 3], ['Ô có sân trong']],
      ['in the second part of a multipolygon', [20.5, 20.5], ['Hai khu']],
      ['a miss', [7, 7], []],
    ];
    for (const [what, at, names] of cases) {
      const hits = held.hits(at, ['a', 'unknown']);
      expect(hits.map((h) => h.feature.properties.ten), what).toEqual(names);
      for (const h of hits) expect(h.layerId).toBe('a');
    }
  });

  it('refuses a damaged stored text and forgets what it held under that id', async () => {
    const good = encodeBody(collection([{}, square(0, 0, 1)]));
    const held = new LayerFeatureIndex();
    const cases: [what: string, blob: Blob, count: number | undefined, ok: boolean][] = [
      ['as stored', good.blob, 1, true],
      ['a count that does not match', good.blob, 2, false],
      ['cut short', good.blob.slice(0, good.blob.size - 3), 1, false],
      ['not a collection', new Blob(['[1,2]']), undefined, false],
    ];
    for (const [what, blob, count, ok] of cases) {
      await held.add('x', { blob, count });
      expect(await held.add('a', { blob, count }), what).toBe(ok);
      expect(held.has('a'), what).toBe(ok);
    }
    held.remove(['x']);
    expect(held.has('x')).toBe(false);
  });

  it('searches the user layers as the local search did with them among the loaded layers', async () => {
    const names = ['Chợ Đồng Xuân', 'Chợ Hôm', 'chợ', 'Trường Chu Văn An', 'Chợ Long Biên', 'Chợ'];
    const features = (prefix: string, n: number) =>
      collection(...Array.from({ length: n }, (_, i): [Record<string, unknown>, unknown] => [
        { name: `${names[i % names.length]} ${prefix}${i}`.trim(), ghi_chu: i % 3 ? 'chợ dân sinh' : '' },
        i % 2 ? square(105.8 + i / 100, 21, 0.001) : { type: 'Point', coordinates: [105.8 + i / 100, 21] },
      ]));
    const reference: LayerSearchSource = {
      layerId: 'ref-dia-danh',
      layerTitle: 'Địa danh',
      verifiedSource: true,
      source: 'OpenStreetMap (qua Overpass API)',
      data: features('', 14),
    };
    const users = [
      { id: 'u1', title: 'Chợ dân sinh', source: 'Sở Công Thương', data: features('u', 9) },
      { id: 'u2', title: 'Khác', source: 'b.geojson', data: features('', 30) },
    ];
    const held = new LayerFeatureIndex();
    for (const u of users) await held.add(u.id, { features: u.data.features });
    const together = [
      reference,
      ...users.map((u) => ({ layerId: `user-${u.id}`, layerTitle: u.title, verifiedSource: false, source: u.source, data: u.data })),
    ];
    for (const text of ['cho', 'Chợ', 'chợ dân', 'cho u1', 'van an', 'khong co', '']) {
      for (const limit of [3, 10]) {
        const apart = mergeLocalResults(searchLocalLayers(text, [reference], limit), held.search(text, users, limit), limit);
        expect(apart, `${text} / ${limit}`).toEqual(searchLocalLayers(text, together, limit));
      }
    }
  });
});

describe('reading a file where the features are held', () => {
  const file = JSON.stringify(
    collection([{ ten: 'Lô A' }, square(105.8, 21, 0.01)], [{ ten: 'Lô B' }, square(105.9, 21, 0.01)]),
  );
  // A stored text that cannot give the layer: a layer built from it is refused, so
  // a layer that holds its features got them from the read.
  const unreadable = new Blob(['{"type":"FeatureCollection","features":[]}']);
  const namesAt = (held: LayerFeatureIndex, at: [number, number]) =>
    held.hits(at, ['a']).map((h) => h.feature.properties.ten);

  it('gives the layer made from a read the features it validated, once, without reading the stored text', async () => {
    const held = new LayerFeatureIndex();
    const holder = inPageLayerFeatures(held);
    const phases: string[] = [];
    const { stats, body, read } = await readUserFile(holder, new Blob([file]), (p) => phases.push(p.phase));
    expect(stats.count).toBe(2);
    expect(phases).toContain('read');
    expect((await body).count).toBe(2);
    expect(await holder.add('a', { blob: unreadable, count: 2, read })).toBe(true);
    expect(namesAt(held, [105.805, 21.005])).toEqual(['Lô A']);
    // Taken by the first layer: another layer from the same read reads its own stored text.
    expect(await holder.add('b', { blob: unreadable, count: 2, read })).toBe(false);
    expect(await holder.add('b', { blob: (await body).blob, count: 2, read })).toBe(true);
  });

  it('keeps nothing of a read that was stopped, dropped after its preview, or refused', async () => {
    const cases: [what: string, input: string, stopAt: 'read' | 'preview' | null, failure: unknown][] = [
      ['stopped while reading', file, 'read', ReadCancelled],
      ['dropped after the preview', file, 'preview', null],
      ['refused: not JSON', file.slice(0, -2), null, GeoJsonError],
      ['refused: a position out of range', file.replace('105.9', '205.9'), null, GeoJsonError],
    ];
    for (const [what, input, stopAt, failure] of cases) {
      const held = new LayerFeatureIndex();
      const holder = inPageLayerFeatures(held);
      const stop = new AbortController();
      let read: number | undefined;
      const keys: number[] = [];
      const watched = {
        ...holder,
        read: (request: Parameters<typeof holder.read>[0], listener: Parameters<typeof holder.read>[1]) => {
          const reading = holder.read(request, listener);
          keys.push(reading.key);
          return reading;
        },
      };
      try {
        const result = await readUserFile(
          watched,
          new Blob([input]),
          (p) => {
            if (stopAt === 'read' && p.phase === 'read') stop.abort();
          },
          stop.signal,
        );
        read = result.read;
        expect(failure, what).toBeNull();
        await result.body;
        if (stopAt === 'preview') stop.abort();
      } catch (e) {
        expect(e, what).toBeInstanceOf(failure as typeof Error);
      }
      expect(keys, what).toHaveLength(1);
      expect(read ?? keys[0], what).toBe(keys[0]);
      // Nothing left to take: the layer falls back to its stored text.
      expect(await holder.add('a', { blob: unreadable, count: 2, read: keys[0] }), what).toBe(false);
    }
  });
});
