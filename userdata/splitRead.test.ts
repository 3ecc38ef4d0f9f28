import { describe, expect, it } from 'vitest';
import { GeoJsonError, MAX_JSON_DEPTH, type ImportStats } from './geojson';
import { LayerFeatureIndex, inPageLayerFeatures } from './layerFeatures';
import { readLayerFile, type SplitOptions } from './readFile';
import { ReadCancelled, readUserFile } from './readClient';
import { CollectionScan, planCut, secondPartHere, type SecondPart } from './splitRead';

const enc = new TextEncoder();

/** A parcel near Hà Nội with an area and edges of its own, so sums in another order round differently. */
function parcel(i: number, extra = '', size?: number): string {
  const x = 105.7 + (i % 37) * 0.0013 + i * 1e-7;
  const y = 20.9 + (i % 23) * 0.0011;
  // Sizes over six orders of magnitude: their sum depends on the order it is taken in.
  const d = size ?? (0.0002 + (i % 11) * 0.00003) * 10 ** ((i * 7) % 6 - 2);
  const ring = [[x, y], [x + d, y], [x + d, y + d * 1.3], [x, y + d], [x, y]].map(([a, b]) => `[${a},${b}]`).join(',');
  const geometry =
    i % 7 === 3
      ? `{"type":"LineString","coordinates":[[${x},${y}],[${x + d},${y + d / 3}],[${x + 2 * d},${y}]]}`
      : i % 13 === 5
        ? 'null'
        : `{"type":"Polygon","coordinates":[[${ring}]]}`;
  const id = i % 5 === 0 ? `"id":"L-${i}",` : '';
  return `{"type":"Feature",${id}"properties":{"ten":"Lô ${i} \\"[{,}]\\"","k${i % 4}":${i}${extra}},"geometry":${geometry}}`;
}

/** A line of three positions, `d` degrees apart. */
function line(i: number, d: number): string {
  const x = 100 + (i % 17) * 0.001;
  const y = 20 + (i % 19) * 0.001;
  return `{"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[${x},${y}],[${x + d / 3},${y + d / 7}],[${x + d},${y + d / 2}]]}}`;
}

const N = 300;

/** A collection of N parcels, feature `i` replaced by `swap(i)` where it gives text. */
function collection(swap: (i: number) => string | undefined = () => undefined, frame = (features: string) => `{"type":"FeatureCollection","features":[${features}]}`): string {
  const parts: string[] = [];
  for (let i = 0; i < N; i++) parts.push(swap(i) ?? parcel(i));
  return frame(parts.join(',\n'));
}

const HALF_ONE = 40; // zero-based index of a feature surely before the cut
const HALF_TWO = 250; // and one surely after it

/** Number of features before the cut of a text. */
function cutAt(text: string): number {
  const bytes = enc.encode(text);
  const scan = new CollectionScan(bytes, MAX_JSON_DEPTH);
  scan.scanTo(bytes.length);
  return planCut(bytes, scan)!.firstCount;
}

/** A second reader in this thread that says whether it was asked, and whether it was stopped. */
function watchedSecondPart() {
  const seen = { reads: 0, stops: 0 };
  const make = (): SecondPart => {
    const inner = secondPartHere();
    return {
      read: (bytes, offset) => {
        seen.reads++;
        return inner.read(bytes, offset);
      },
      begun: () => inner.begun(),
      text: () => inner.text(),
      body: () => inner.body(),
      stop: () => {
        seen.stops++;
        inner.stop();
      },
    };
  };
  return { seen, make };
}

const quiet = { progress() {}, stats() {}, live() {} };

/**
 * What the map's copy draws: the parts of each kind in order. How they are
 * gathered into members may differ where two parts were joined; the pixels do not.
 */
function drawnParts(text: string | undefined) {
  if (text === undefined) return undefined;
  const parts: Record<string, unknown[]> = {};
  for (const member of (JSON.parse(text) as { geometries: { type: string; coordinates: unknown[] }[] }).geometries) {
    (parts[member.type] ??= []).push(...member.coordinates);
  }
  return parts;
}

/** The outcome of a read: its refusal, or its statistics, features and stored texts. */
async function outcome(bytes: Uint8Array<ArrayBuffer>, split?: SplitOptions) {
  let stats: ImportStats | null = null;
  try {
    const read = await readLayerFile({ file: new Blob([bytes]), size: bytes.length }, { ...quiet, stats: (s) => (stats = s) }, split);
    return {
      stats,
      features: await read.features,
      text: await read.body.blob.text(),
      drawing: drawnParts(await read.body.drawing?.text()),
      slices: await Promise.all(read.body.slices.map(([from, to]) => read.body.blob.slice(from, to).text())).then((texts) =>
        JSON.parse('[' + texts.join(',') + ']'),
      ),
    };
  } catch (e) {
    expect(e).toBeInstanceOf(GeoJsonError);
    return { refused: (e as Error).message };
  }
}

describe('reading a large collection in two parts', () => {
  it('refuses and measures exactly as a read of the whole, the earlier fault winning', async () => {
    const notFeature = '{"type":"Point","coordinates":[105.8,21]}';
    const outOfRange = parcel(0).replace(/\[105\.7,/, '[587000,');
    const badJson = '{"type":"Feature","properties":{},"geometry":null,}';
    const cases: [what: string, text: string | Uint8Array<ArrayBuffer>, cut: boolean, refusal: string | null][] = [
      ['a good file', collection(), true, null],
      // Lengths of every size: summed apart, the halves would round differently.
      ['lengths summed in the order of the features', collection((i) => line(i, i === 0 ? 40 : 10 ** -(i % 9))), true, null],
      ['a fault in the first half', collection((i) => (i === HALF_ONE ? notFeature : undefined)), true, `Đối tượng #${HALF_ONE + 1} không phải Feature.`],
      ['a fault in the second half', collection((i) => (i === HALF_TWO ? outOfRange : undefined)), true, `Đối tượng #${HALF_TWO + 1}: tọa độ vượt phạm vi WGS84 — tệp có thể dùng hệ VN-2000, cần chuyển sang EPSG:4326`],
      ['faults in both halves', collection((i) => (i === HALF_ONE ? outOfRange : i === HALF_TWO ? notFeature : undefined)), true, `Đối tượng #${HALF_ONE + 1}: tọa độ vượt phạm vi WGS84 — tệp có thể dùng hệ VN-2000, cần chuyển sang EPSG:4326`],
      ['a fault in the first half, not JSON in the second', collection((i) => (i === HALF_ONE ? notFeature : i === HALF_TWO ? badJson : undefined)), true, 'Tệp không phải JSON hợp lệ.'],
      ['not JSON in the first half', collection((i) => (i === HALF_ONE ? badJson : undefined)), true, 'Tệp không phải JSON hợp lệ.'],
      ['two commas in a row after the cut', collection().replace(parcel(HALF_TWO), ',' + parcel(HALF_TWO)), true, 'Tệp không phải JSON hợp lệ.'],
      ['a byte that is not UTF-8 in the second half', (() => {
        const b = enc.encode(collection((i) => (i === HALF_TWO ? parcel(i, ',"x":"@"') : undefined)));
        b[b.indexOf(0x40)] = 0xff;
        return b;
      })(), true, 'Tệp không phải JSON hợp lệ.'],
      ['a byte-order mark opening the file', new Uint8Array([0xef, 0xbb, 0xbf, ...enc.encode(collection())]), true, null],
      // Right after the cut, where it opens the second part's text.
      ['a byte-order mark between two features', collection((i) => (i === cutAt(collection()) ? '\uFEFF' + parcel(i) : undefined)).replace(',\n\uFEFF', ',\uFEFF'), true, 'Tệp không phải JSON hợp lệ.'],
      ['members around the features, the reference system after them', collection(undefined, (f) => `{"name":"ranh \\"features\\": [","type":"FeatureCollection","bbox":[1,2,3,4],"features":[${f}],"crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:OGC:1.3:CRS84"}}}`), true, null],
      ['features without ids in the second half (their index is their id)', collection((i) => (i > 150 ? parcel(i).replace(/"id":"[^"]*",/, '') : undefined)), true, null],
      // Texts read whole: the refusal is that of the whole, in its order.
      ['a second features member, which wins', collection(undefined, (f) => `{"type":"FeatureCollection","features":[${f}],"features":[]}`), false, 'Tệp không có đối tượng nào (FeatureCollection rỗng). Hãy chọn tệp có ít nhất một đối tượng.'],
      ['a second features member written with an escape', collection(undefined, (f) => `{"type":"FeatureCollection","features":[${f}],"feat\\u0075res":[${parcel(7)}]}`), false, null],
      ['a features member nested deeper is not the one cut', collection(undefined, (f) => `{"type":"FeatureCollection","x":{"features":[${f}]},"features":[${parcel(1)},${parcel(2)}]}`), true, null],
      ['a Feature at the top level', parcel(3), false, null],
      ['a geometry at the top level', '{"type":"Point","coordinates":[105.8,21]}', false, null],
      ['an array at the top level', `[${collection()}]`, false, 'Yêu cầu GeoJSON FeatureCollection, Feature hoặc Geometry.'],
      ['one feature', collection(undefined, () => `{"type":"FeatureCollection","features":[${parcel(4)}]}`), false, null],
      ['no features', '{"type":"FeatureCollection","features":[]}', false, 'Tệp không có đối tượng nào (FeatureCollection rỗng). Hãy chọn tệp có ít nhất một đối tượng.'],
      ['features that are not an array', collection(undefined, (f) => `{"type":"FeatureCollection","features":{"a":[${f}]}}`), false, 'FeatureCollection thiếu mảng features.'],
      ['a foreign reference system', collection(undefined, (f) => `{"type":"FeatureCollection","crs":{"properties":{"name":"EPSG:3405"}},"features":[${f}]}`), false, 'Hệ tọa độ EPSG:3405 chưa được hỗ trợ. Hãy chuyển sang WGS84 (EPSG:4326) trước khi nhập.'],
      ['a foreign reference system and a text that is not JSON', collection((i) => (i === HALF_TWO ? badJson : undefined), (f) => `{"type":"FeatureCollection","crs":{"properties":{"name":"EPSG:3405"}},"features":[${f}]}`), false, 'Tệp không phải JSON hợp lệ.'],
      ['a collection that is not one (type Feature)', collection(undefined, (f) => `{"type":"Feature","geometry":null,"features":[${f}]}`), false, null],
      ['too deep', collection((i) => (i === HALF_TWO ? parcel(i, ',"x":' + '['.repeat(MAX_JSON_DEPTH) + ']'.repeat(MAX_JSON_DEPTH)) : undefined)), false, 'Tệp có cấu trúc lồng nhau quá sâu (quá 256 cấp mảng hoặc đối tượng), không phải GeoJSON dùng được. Hãy kiểm tra lại tệp.'],
      ['a second value after the collection', collection() + ' {}', false, 'Tệp không phải JSON hợp lệ.'],
      ['cut short', collection().slice(0, -2), false, 'Tệp không phải JSON hợp lệ.'],
    ];
    for (const [what, text, cut, refusal] of cases) {
      const bytes = typeof text === 'string' ? enc.encode(text) : text;
      const whole = await outcome(bytes);
      const { seen, make } = watchedSecondPart();
      const parts = await outcome(bytes, { secondPart: make, minBytes: 0 });
      expect(seen.reads, what).toBe(cut ? 1 : 0);
      // The second reader never outlives the read.
      expect(seen.stops, what).toBeGreaterThanOrEqual(1);
      expect(parts, what).toEqual(whole);
      if (refusal) expect(whole, what).toEqual({ refused: refusal });
      else expect(whole.refused, what).toBeUndefined();
    }
  });

  it('cuts the same wherever the bytes arrive in pieces, escapes and multi-byte characters included', () => {
    const text = collection((i) => (i % 9 === 0 ? parcel(i, ',"ghi_chu":"đường \\\\ \\" ] } , ạ \\u005d"') : undefined));
    const bytes = enc.encode(text);
    const plan = (step: number) => {
      const scan = new CollectionScan(bytes, MAX_JSON_DEPTH);
      for (let at = step; at < bytes.length + step; at += step) scan.scanTo(Math.min(at, bytes.length));
      return planCut(bytes, scan);
    };
    const once = plan(bytes.length);
    expect(once).not.toBeNull();
    // Both parts hold whole features: "[" + part + "]" is an array of them.
    const part = ([from, to]: readonly [number, number]) => JSON.parse('[' + new TextDecoder().decode(bytes.subarray(from, to)) + ']');
    expect(part(once!.first)).toHaveLength(once!.firstCount);
    expect(part(once!.first).length + part(once!.second).length).toBe(N);
    for (const step of [1, 2, 3, 7, 64, 1000]) expect(plan(step), `${step} bytes at a time`).toEqual(once);
  });

  it('fails as a holder that stopped when the second reader fails at work, reads whole without one, and a cancel stops it', async () => {
    const file = new Blob([collection()]);
    // A second reader whose worker failed after it took its part: the "cannot read" failure, no sentence.
    const failing = (): SecondPart => ({
      read: () => Promise.reject(new Error('')),
      begun: () => Promise.resolve(),
      text: () => Promise.reject(new Error('')),
      body: () => Promise.reject(new Error('')),
      stop() {},
    });
    const holder = inPageLayerFeatures(new LayerFeatureIndex({ secondPart: failing, minBytes: 0 }));
    const failure = await readUserFile(holder, file).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(GeoJsonError);
    expect((failure as Error).message).toBe('');
    // One whose worker never took its part (its script failed to load): the file is read whole.
    let stopped = false;
    const unloaded = (): SecondPart => ({ ...failing(), begun: () => Promise.reject(new Error('')), stop: () => void (stopped = true) });
    const instead = inPageLayerFeatures(new LayerFeatureIndex({ secondPart: unloaded, minBytes: 0 }));
    expect((await readUserFile(instead, file)).stats.count).toBe(N);
    expect(stopped).toBe(true);
    // Where no second worker can be started at all, the file is read whole.
    const unavailable = (): SecondPart => {
      throw new Error('no worker');
    };
    const alone = inPageLayerFeatures(new LayerFeatureIndex({ secondPart: unavailable, minBytes: 0 }));
    expect((await readUserFile(alone, file)).stats.count).toBe(N);

    const cases: [what: string, stopAt: 'read' | 'stats'][] = [
      ['stopped while reading', 'read'],
      ['stopped as the statistics come', 'stats'],
    ];
    for (const [what, stopAt] of cases) {
      const { seen, make } = watchedSecondPart();
      const held = new LayerFeatureIndex({ secondPart: make, minBytes: 0 });
      const stop = new AbortController();
      let key = -1;
      const watched = inPageLayerFeatures(held);
      const result = readUserFile(
        {
          ...watched,
          read(request, listener) {
            const reading = watched.read(request, {
              progress: listener.progress,
              stats(stats) {
                listener.stats(stats);
                if (stopAt === 'stats') stop.abort();
              },
            });
            key = reading.key;
            return reading;
          },
        },
        file,
        (p) => {
          if (stopAt === 'read' && p.phase === 'read') stop.abort();
        },
        stop.signal,
      );
      await expect(result.then((r) => r.body), what).rejects.toBeInstanceOf(ReadCancelled);
      await new Promise((r) => setTimeout(r, 10));
      expect(seen.stops, what).toBeGreaterThanOrEqual(1);
      // Nothing kept: a layer from that read falls back to its (here unreadable) stored text.
      expect(await watched.add('a', { blob: new Blob(['{}']), count: N, read: key }), what).toBe(false);
    }
  });

  it('gives the layer made from a split read every feature, the second part parsed again after the stored form', async () => {
    const { make } = watchedSecondPart();
    const held = new LayerFeatureIndex({ secondPart: make, minBytes: 0 });
    const holder = inPageLayerFeatures(held);
    const { stats, body, read } = await readUserFile(holder, new Blob([collection()]));
    expect(stats.count).toBe(N);
    expect((await body).count).toBe(N);
    // Taken at once, while the second part's features may still be being made.
    expect(await holder.add('a', { blob: new Blob(['{}']), count: N, read })).toBe(true);
    const whole = (await outcome(enc.encode(collection()))) as { features: unknown[] };
    // A point inside the last parcel (from the second part) finds it.
    const last = whole.features[N - 1] as { id: unknown; geometry: { coordinates: number[][][] } };
    const [[x, y]] = last.geometry.coordinates[0];
    const hits = held.hits([x + 0.00001, y + 0.00001], ['a']);
    expect(hits.map((h) => h.feature.id)).toContain(last.id);
  });
});
