import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FIXTURES, loadEngine, serveDirectory } from '../testing/nodeWorker';
import { createSearchWorker, isGzip, loadPackBytes, packPath } from './engine';
import type { WorkerMessage } from './protocol';

const plain = readFileSync(join(FIXTURES, 'city.db'));
const gzip = readFileSync(join(FIXTURES, 'city.dbz'));

const lake = 'Hồ Hoàn Kiếm';
const house = '34 Hàng Giấy';

let server: Awaited<ReturnType<typeof serveDirectory>>;
beforeAll(async () => {
  server = await serveDirectory(FIXTURES);
});
afterAll(async () => {
  await server.close();
});

function harness(cache?: Map<string, ArrayBuffer>) {
  const posted: WorkerMessage[] = [];
  let engineLoads = 0;
  const worker = createSearchWorker({
    loadEngine: () => {
      engineLoads++;
      return loadEngine();
    },
    readCachedFile: cache ? async (path) => cache.get(path) ?? null : undefined,
    fetch: (url) => fetch(url),
    resolveUrl: (url) => new URL(url, server.base).href,
    post: (m) => posted.push(structuredClone(m)),
    now: () => performance.now(),
  });
  return { worker, posted, engineLoads: () => engineLoads };
}

describe('search worker', { timeout: 30_000 }, () => {
  it('answers a search before any open with the parse and no gazetteer rows', async () => {
    const { worker, posted } = harness();
    await worker.handle({ type: 'search', id: 7, text: '34 Hàng Giấy', limit: 20 });
    expect(posted).toEqual([
      {
        type: 'results',
        id: 7,
        parsed: { kind: 'address', raw: '34 Hàng Giấy', text: '34 hang giay', alleys: [], houseNumber: '34', street: 'hang giay' },
        description: 'số 34 · đường/địa danh “hang giay”',
        results: [],
        ms: expect.any(Number),
      },
    ]);
  });

  it('parses typed text once, as the panel needs it', async () => {
    const { worker, posted } = harness();
    const ask = async (text: string) => {
      await worker.handle({ type: 'search', id: 1, text, limit: 20 });
      return posted.pop() as Extract<WorkerMessage, { type: 'results' }>;
    };
    expect(await ask('   ')).toMatchObject({ parsed: null, description: '', results: [] });
    const swapped = await ask('105.8525, 21.0287');
    expect(swapped.parsed).toEqual({ kind: 'coordinate', lat: 21.0287, lon: 105.8525, inHanoi: true, swapped: true });
    expect(swapped.description).toBe('');
    expect(swapped.results).toEqual([
      {
        id: 'coord:21.0287,105.8525',
        title: '21.028700, 105.852500',
        subtitle: 'Tọa độ WGS84',
        kind: 'coordinate',
        lon: 105.8525,
        lat: 21.0287,
        confidence: 'exact',
        note: 'Đã hiểu là (vĩ độ, kinh độ) sau khi đảo thứ tự.',
        source: 'Người dùng nhập',
        score: 100,
      },
    ]);
    expect((await ask('21.0287, 105.8525')).results[0].note).toBe('Vị trí đúng theo tọa độ bạn nhập.');
    expect((await ask('ngõ 165 Cầu Giấy')).parsed).toEqual({
      kind: 'address',
      raw: 'ngõ 165 Cầu Giấy',
      text: 'ngo 165 cau giay',
      alleys: [{ type: 'ngo', value: '165' }],
      street: 'cau giay',
    });
    expect((await ask('sn 12a/3 ng 5 Kim Mã')).parsed).toMatchObject({ houseNumber: '12A/3', alleys: [{ type: 'ngo', value: '5' }], street: 'kim ma' });
    expect((await ask('Số 5 ngách 4/12 ngõ 165 Cầu Giấy, P. Dịch Vọng, Q. Cầu Giấy, Hà Nội')).description).toBe(
      'số 5 · ngách 4/12 · ngõ 165 · đường/địa danh “cau giay” · phường/xã “dich vong” · quận/huyện cũ “cau giay”',
    );
    expect((await ask('Hàng Bông '.repeat(5000))).parsed).toMatchObject({ kind: 'address' });
  });

  it('opens plain and gzip files alike and searches with request ids', async () => {
    for (const file of ['city.db', 'city.dbz']) {
      const { worker, posted } = harness();
      await worker.handle({ type: 'open', url: file });
      expect(posted).toHaveLength(1);
      expect(posted[0]).toMatchObject({ type: 'ready', count: 42 });
      expect((posted[0] as { meta: Record<string, string> }).meta).toEqual({
        built_at: '2026-10-28T14:21:31.893Z',
        license: 'ODbL 1.0',
        osm_timestamp: '2026-10-28T13:53:35Z',
        schema: '1',
        source: 'OpenStreetMap contributors via Overpass API',
      });
      await worker.handle({ type: 'search', id: 1, text: lake, limit: 20 });
      await worker.handle({ type: 'search', id: 2, text: house });
      const [a, b] = posted.slice(1) as Array<Extract<WorkerMessage, { type: 'results' }>>;
      expect(a.type).toBe('results');
      expect(a.id).toBe(1);
      expect(a.ms).toBeGreaterThanOrEqual(0);
      expect(a.results[0]).toMatchObject({ id: 'gz:8', title: 'Hồ Hoàn Kiếm', confidence: 'exact' });
      expect(a.results[0].score).toBeCloseTo(37.95, 9);
      expect(a.results[1]).toMatchObject({ id: 'gz:9', bbox: [105.85, 21.02, 105.86, 21.03] });
      expect(b.id).toBe(2);
      expect(b.results.map((r) => [r.id, r.score])).toEqual([
        ['gz:11', 46],
        ['gz:10', 13],
        ['gz:12', expect.closeTo(10.9, 9)],
      ]);
      expect(b.results[1].note).toBe('Chưa có số 34 trong dữ liệu; vị trí ước lượng theo tuyến đường.');
    }
  });

  it('reports open failures without an id and stays usable for a retry', async () => {
    const { worker, posted, engineLoads } = harness();
    await worker.handle({ type: 'open', url: 'data/missing.dbz' });
    expect(posted.pop()).toEqual({ type: 'error', message: 'HTTP 404' });
    await worker.handle({ type: 'search', id: 3, text: lake, limit: 20 });
    expect(posted.pop()).toMatchObject({ type: 'results', id: 3, results: [] });
    await worker.handle({ type: 'open', url: 'city.dbz' });
    expect(posted.pop()).toMatchObject({ type: 'ready', count: 42 });
    // A failed open leaves the worker without a database.
    await worker.handle({ type: 'open', url: 'data/missing.dbz' });
    expect(posted.pop()).toEqual({ type: 'error', message: 'HTTP 404' });
    expect(worker.hasDatabase()).toBe(false);
    // Bytes that are not a database fail at the first query; the previous database is closed.
    const junk = new Map([['junk.db', new TextEncoder().encode('not a database '.repeat(40)).buffer as ArrayBuffer]]);
    const h2 = harness(junk);
    await h2.worker.handle({ type: 'open', url: 'city.db' });
    await h2.worker.handle({ type: 'open', url: 'junk.db?v=2' });
    expect(h2.posted.pop()).toEqual({ type: 'error', message: 'file is not a database' });
    expect(h2.worker.hasDatabase()).toBe(false);
    expect(engineLoads()).toBe(1);
  });

  it('prefers the pack cache, whatever the query string of the request', async () => {
    const cache = new Map([['data/gazetteer-hanoi.dbz', gzip.buffer.slice(gzip.byteOffset, gzip.byteOffset + gzip.byteLength) as ArrayBuffer]]);
    const before = server.requests.length;
    const { worker, posted } = harness(cache);
    await worker.handle({ type: 'open', url: '/data/gazetteer-hanoi.dbz?v=3' });
    expect(posted[0]).toMatchObject({ type: 'ready', count: 42 });
    expect(server.requests.length).toBe(before);
  });

  it('reports a failed search for its id only', async () => {
    const { worker, posted } = harness();
    await worker.handle({ type: 'open', url: 'broken.db' });
    await worker.handle({ type: 'search', id: 9, text: lake, limit: 20 });
    expect(posted.pop()).toMatchObject({ type: 'error', id: 9, message: expect.stringMatching(/places_fts/) });
    await worker.handle({ type: 'open', url: 'city.db' });
    await worker.handle({ type: 'search', id: 10, text: lake, limit: 2 });
    expect((posted.pop() as { results: unknown[] }).results).toHaveLength(2);
    await worker.handle({ type: 'bogus' });
    await worker.handle(null);
    expect(posted.map((m) => m.type)).toEqual(['ready', 'ready']);
  });
});

describe('loadPackBytes', () => {
  it('tells gzip from plain bytes by the signature', async () => {
    expect(isGzip(new Uint8Array(gzip))).toBe(true);
    expect(isGzip(new Uint8Array(plain))).toBe(false);
    const fromGzip = await loadPackBytes('city.dbz', { fetch, resolveUrl: (u) => new URL(u, server.base).href });
    expect(Buffer.from(fromGzip).equals(plain)).toBe(true);
    const corrupt = new Uint8Array(gzip);
    corrupt.fill(7, 40, 80);
    await expect(
      loadPackBytes('x', { fetch, resolveUrl: (u) => u, readCachedFile: async () => corrupt.buffer as ArrayBuffer }),
    ).rejects.toThrow();
  });

  it('names the path of a request under the application root', () => {
    expect(packPath('data/gazetteer-hanoi.dbz')).toBe('data/gazetteer-hanoi.dbz');
    expect(packPath('/data/gazetteer-hanoi.dbz?v=1#x')).toBe('data/gazetteer-hanoi.dbz');
    expect(packPath('app://ordavia/data/gazetteer-hanoi.dbz')).toBe('data/gazetteer-hanoi.dbz');
  });
});
