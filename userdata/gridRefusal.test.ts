// Files refused for their coordinate system, read as the import reads them
// (whole, and in two parts at once): the grids offered, or the true cause.
import { describe, expect, it } from 'vitest';
import { gridById } from './grids';
import { gridProjection } from './gridConvert';
import { LayerFeatureIndex, inPageLayerFeatures } from './layerFeatures';
import { ConvertibleRefusal, ReadCancelled, readUserFile } from './readClient';
import { secondPartHere } from './splitRead';

const HN = gridById('vn2000-tm3-10500')!;
const toHn = await gridProjection(HN);

/** A small square, [lon, lat] corners, the `i`-th of a grid of them by the lake. */
function square(i: number, d = 0.0004): number[][] {
  const x = 105.8 + (i % 200) * 0.0005;
  const y = 21.0 + Math.floor(i / 200) * 0.0005;
  return [[x, y], [x + d, y], [x + d, y + d], [x, y + d], [x, y]];
}
const metres = (ring: number[][]) => ring.map(([lon, lat]) => toHn.fromWgs84(lon, lat).map((v) => Math.round(v * 1000) / 1000));
const feature = (ring: number[][], i: number) => ({ type: 'Feature', properties: { ten: 'Lô ' + i }, geometry: { type: 'Polygon', coordinates: [ring] } });

const DECLARED = { type: 'name', properties: { name: 'EPSG:5897' } };
/** `count` parcels in the city's grid (metres); `odd(i)` may give a ring of its own for feature i. */
function planeFeatures(count: number, odd: (i: number) => number[][] | undefined = () => undefined) {
  return Array.from({ length: count }, (_, i) => feature(odd(i) ?? metres(square(i)), i));
}
function degreeFeatures(count: number, odd: (i: number) => number[][] | undefined = () => undefined) {
  return Array.from({ length: count }, (_, i) => feature(odd(i) ?? square(i), i));
}
/** The text of a collection with the `crs` member before or after the features array. */
function text(features: unknown[], crs: unknown, where: 'before' | 'after' = 'before'): string {
  if (!crs) return JSON.stringify({ type: 'FeatureCollection', features });
  return where === 'before'
    ? JSON.stringify({ type: 'FeatureCollection', crs, features })
    : JSON.stringify({ type: 'FeatureCollection', features, crs });
}

/** Far south, where the city's grid puts these metres (near Hồ Chí Minh City). */
const FAR = [[587000, 1200000], [587100, 1200000], [587100, 1200100], [587000, 1200100], [587000, 1200000]];

const GRID = 'VN-2000 / TM-3 105°00′ (EPSG:5897)';
const SAME = ' Mọi đối tượng trong một tệp phải dùng cùng một hệ tọa độ.';

/** Reads `content` whole or in two parts at once; the refusal's message. */
async function refusal(content: string, split: boolean): Promise<string> {
  const index = new LayerFeatureIndex(split ? { secondPart: secondPartHere, minBytes: 0 } : { secondPart: null });
  const failure = await readUserFile(inPageLayerFeatures(index), new Blob([content])).then(
    () => null,
    (e: unknown) => e,
  );
  expect(failure, 'the file was read').toBeInstanceOf(Error);
  expect(failure).not.toBeInstanceOf(ConvertibleRefusal);
  return (failure as Error).message;
}

describe('the true cause of a refusal', () => {
  const N = 40;
  const cases: [name: string, content: string, message: string | RegExp][] = [
    [
      'declared grid, a feature outside the city in it',
      text(planeFeatures(N, (i) => (i === 7 ? FAR : undefined)), DECLARED),
      new RegExp('^Đối tượng #8: theo hệ tọa độ ' + GRID.replace(/[()]/g, '\\$&') + ' mà tệp khai báo, tọa độ rơi vào 10\\.\\d+, 105\\.\\d+, nằm ngoài Hà Nội\\. Hãy kiểm tra lại hệ tọa độ của tệp\\.$'),
    ],
    [
      'declared grid, one feature in degrees',
      text(planeFeatures(N, (i) => (i === 30 ? square(i) : undefined)), DECLARED),
      'Đối tượng #31: tọa độ tính bằng độ (WGS84), trong khi tệp khai báo hệ tọa độ ' + GRID + ', tính bằng mét.' + SAME,
    ],
    [
      'declared grid, every feature in degrees (crs before the features)',
      text(degreeFeatures(N), DECLARED, 'before'),
      'Tệp khai báo hệ tọa độ ' + GRID + ', tính bằng mét, nhưng tọa độ trong tệp tính bằng độ như WGS84 (EPSG:4326). ' +
        'Hãy sửa hoặc bỏ khai báo hệ tọa độ (crs) trong tệp rồi nhập lại.',
    ],
    [
      'declared grid, every feature in degrees (crs after the features)',
      text(degreeFeatures(N), DECLARED, 'after'),
      'Tệp khai báo hệ tọa độ ' + GRID + ', tính bằng mét, nhưng tọa độ trong tệp tính bằng độ như WGS84 (EPSG:4326). ' +
        'Hãy sửa hoặc bỏ khai báo hệ tọa độ (crs) trong tệp rồi nhập lại.',
    ],
    [
      'declared grid after the features, one feature in degrees',
      text(planeFeatures(N, (i) => (i === 30 ? square(i) : undefined)), DECLARED, 'after'),
      'Đối tượng #31: tọa độ tính bằng độ (WGS84), trong khi tệp khai báo hệ tọa độ ' + GRID + ', tính bằng mét.' + SAME,
    ],
    [
      'declared grid, another fault the conversion shows',
      text(planeFeatures(N, (i) => (i === 25 ? metres(square(i)).slice(0, 3) : undefined)), DECLARED),
      'Đối tượng #26: vòng đa giác cần ít nhất 4 điểm',
    ],
    [
      'no declared grid, a feature in degrees among metres',
      text(planeFeatures(N, (i) => (i === 33 ? square(i) : undefined)), null),
      'Đối tượng #34: tọa độ tính bằng độ (WGS84), trong khi các đối tượng khác của tệp tính bằng mét.' + SAME,
    ],
    [
      'no declared grid, a feature in metres among degrees',
      text(degreeFeatures(N, (i) => (i === 33 ? metres(square(i)) : undefined)), null),
      'Đối tượng #34: tọa độ tính bằng mét (có thể theo hệ VN-2000), trong khi các đối tượng khác của tệp tính bằng độ (WGS84).' + SAME,
    ],
    [
      'a grid we do not convert',
      text(planeFeatures(N), { type: 'name', properties: { name: 'EPSG:9210' } }, 'after'),
      'Hệ tọa độ EPSG:9210 chưa được hỗ trợ. Hãy chuyển sang WGS84 (EPSG:4326) trước khi nhập.',
    ],
    [
      'metres no grid places in the city',
      text(Array.from({ length: N }, (_, i) => feature(FAR, i)), null),
      'Đối tượng #1: tọa độ vượt phạm vi WGS84 — tệp có thể dùng hệ VN-2000, cần chuyển sang EPSG:4326',
    ],
    [
      'a slip past 180° in a file in degrees',
      text(degreeFeatures(N, (i) => (i === 20 ? [[181, 21], [105.9, 21], [105.9, 21.1], [181, 21]] : undefined)), null),
      'Đối tượng #21: tọa độ vượt phạm vi WGS84 — tệp có thể dùng hệ VN-2000, cần chuyển sang EPSG:4326',
    ],
  ];

  it.each(cases.flatMap(([name, content, message]) => [
    [name + ', read whole', content, message, false] as const,
    [name + ', read in two parts', content, message, true] as const,
  ]))('%s', async (_name, content, message, split) => {
    const got = await refusal(content, split);
    if (typeof message === 'string') expect(got).toBe(message);
    else expect(got).toMatch(message);
  });
});

describe('a file some grids convert', () => {
  it('is offered, wherever its crs stands, and converted where it was read, into a layer', async () => {
    for (const where of ['before', 'after'] as const) {
      const holder = inPageLayerFeatures();
      const failure = await readUserFile(holder, new Blob([text(planeFeatures(30), DECLARED, where)])).catch((e: unknown) => e);
      expect(failure).toBeInstanceOf(ConvertibleRefusal);
      const offered = failure as ConvertibleRefusal;
      expect(offered.message).toBe('Hệ tọa độ EPSG:5897 chưa được hỗ trợ. Hãy chuyển sang WGS84 (EPSG:4326) trước khi nhập.');
      expect(offered.offer.declared).toBe(HN.id);
      expect(offered.offer.options.map((o) => [o.grid, o.stats?.count])).toEqual([[HN.id, 30]]);
      expect(await offered.stats(HN.id)).toEqual(offered.offer.options[0].stats);

      const phases: string[] = [];
      const converted = await offered.convert(HN.id, (p) => phases.push(p.phase));
      expect(converted.stats).toEqual(offered.offer.options[0].stats);
      expect(phases).toContain('read');
      const body = await converted.body;
      expect(body.count).toBe(30);
      // The layer takes the converted features from where they were made.
      expect(await holder.add('a', { blob: new Blob(['not json']), count: 30, read: converted.read })).toBe(true);
      // Once let go, the offered file is gone.
      offered.drop();
      await expect(offered.stats(HN.id)).rejects.toThrow();
    }
  });

  it('stops converting when asked, and can be converted again', async () => {
    const holder = inPageLayerFeatures();
    const offered = (await readUserFile(holder, new Blob([text(planeFeatures(50000), DECLARED)])).catch((e: unknown) => e)) as ConvertibleRefusal;
    expect(offered).toBeInstanceOf(ConvertibleRefusal);
    const stop = new AbortController();
    const stopped = await offered
      .convert(HN.id, (p) => {
        if (p.phase === 'read') stop.abort();
      }, stop.signal)
      .catch((e: unknown) => e);
    expect(stopped).toBeInstanceOf(ReadCancelled);
    const again = await offered.convert(HN.id);
    expect(again.stats.count).toBe(50000);
  }, 60_000);
});
