// The pack store on its IndexedDB backend, the one the desktop host uses (its
// custom scheme refuses Cache Storage). A document whose scheme is not http(s)
// — here a blob: document of the test server's origin — gets that backend, so
// the real install, check, cancel and store paths run in Chromium against it.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startServer, type StaticServer } from '../e2e/server';
import { openSession, type Session } from '../e2e/browser';
import { bundlePackStore, type PackStoreScript } from './testing/storeBundle';

let server: StaticServer;
let session: Session;
let page: Page;
let release: () => void = () => {};

const files: Record<string, Buffer> = {
  '/data/fx/a.bin': Buffer.alloc(70_000, 7),
  '/data/fx/b.bin': Buffer.alloc(30_000, 9),
  '/data/fx/slow.bin': Buffer.alloc(200_000, 3),
};
const sha = (b: Buffer) => createHash('sha256').update(b).digest('hex');

beforeAll(async () => {
  const script = await bundlePackStore();
  server = await startServer();
  server.routes.push(async (_req, res, path) => {
    if (path === '/store-test.js') {
      res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' }).end(script);
      return true;
    }
    const body = files[path];
    if (!body) return false;
    res.writeHead(200, { 'Content-Type': 'application/x-fixture', 'Content-Length': body.length });
    if (path !== '/data/fx/slow.bin') return void res.end(body), true;
    res.write(body.subarray(0, 1000));
    await new Promise<void>((ok) => {
      release = ok;
      res.once('close', ok);
    });
    if (!res.destroyed) res.end(body.subarray(1000));
    return true;
  });
  session = await openSession();
  page = session.page;
  await page.goto(server.url + '/store-test.js');
  // Move into a blob: document of the same origin and load the store there.
  await Promise.all([
    page.waitForURL(/^blob:/),
    page.evaluate(() => {
      location.href = URL.createObjectURL(new Blob(['<!doctype html><title>store</title>'], { type: 'text/html' }));
    }),
  ]);
  await page.addScriptTag({ url: server.url + '/store-test.js' });
});

afterAll(async () => {
  release();
  await session?.close();
  await server?.close();
});

type Store = PackStoreScript;

/** Runs `fn` in the page with the store, the absolute root and fixture digests. */
function run<T>(fn: (s: Store, root: string, digests: Record<string, string>) => Promise<T>): Promise<T> {
  const digests = Object.fromEntries(Object.entries(files).map(([k, v]) => [k, sha(v)]));
  return page.evaluate(
    async ([source, root, d]) => {
      const s = (window as unknown as { PackStore: Store }).PackStore;
      // eslint-disable-next-line no-new-func
      return (new Function('s', 'root', 'd', `return (${source})(s, root, d)`) as (...a: unknown[]) => Promise<T>)(s, root, d);
    },
    [fn.toString(), server.url + '/', digests] as const,
  );
}

it('uses IndexedDB, installs all-or-nothing, cancels cleanly and keeps the user archive', async () => {
  const result = await run(async (s, root, d) => {
    const out: Record<string, unknown> = {};
    const pack = (id: string, version: string, list: [string, string][]) => ({
      id, title: id, description: '', version, builtAt: '2026-10-28', license: '',
      files: list.map(([path, sha256]) => ({ path, bytes: path.includes('a.bin') ? 70000 : path.includes('b.bin') ? 30000 : 200000, sha256 })),
    });
    const failure = (p: Promise<unknown>) => p.then(() => 'ok', (e: Error) => `${e.name}: ${e.message}`);
    const cache = (await s.openPackCache(root))!;
    out.kind = cache.kind;

    // A good install: progress to the total, entries with their headers, the record.
    const progress: number[] = [];
    await s.installPack(pack('ref', '7bdefc71', [['data/fx/a.bin', d['/data/fx/a.bin']], ['data/fx/b.bin', '']]),
      (done, total) => progress.push(done / total), undefined, root);
    out.lastProgress = progress.at(-1);
    const a = await cache.get('data/fx/a.bin');
    out.a = a && { size: a.body.byteLength, headers: a.headers };
    out.bSize = (await s.readCachedFile('data/fx/b.bin', root))?.byteLength;
    out.records = s.readInstalledPacks().map((r) => `${r.id}@${r.version}:${r.bytes}`);
    // Cache Storage was not used.
    out.inCacheStorage = !!(await (await caches.open('ordavia-packs-v1')).match(root + 'data/fx/a.bin'));

    // A digest mismatch on the second file stores neither file.
    await cache.delete(['data/fx/a.bin']);
    out.mismatch = await failure(s.installPack(pack('bad', '1', [['data/fx/a.bin', d['/data/fx/a.bin']], ['data/fx/b.bin', '0'.repeat(64)]]), undefined, undefined, root));
    out.afterMismatch = await cache.get('data/fx/a.bin');

    // Cancelling during the third file leaves nothing behind.
    const abort = new AbortController();
    const cancelled = s.installPack(
      pack('slow', '2', [['data/fx/a.bin', ''], ['data/fx/b.bin', ''], ['data/fx/slow.bin', '']]),
      (done) => { if (done > 100000) abort.abort(); }, abort.signal, root);
    out.cancelled = await cancelled.then(() => 'ok', (e: unknown) => (e as { name?: string } | null)?.name === 'AbortError');
    out.afterCancel = [await cache.get('data/fx/a.bin'), await cache.get('data/fx/slow.bin')].map((x) => !!x);
    out.recordsAfter = s.readInstalledPacks().map((r) => r.id);

    // A put that fails part-way writes nothing.
    out.badPut = await failure(cache.put([
      { path: 'x/one', body: new ArrayBuffer(4), headers: {} },
      { path: 'x/two', body: new ArrayBuffer(4), headers: { bad: (() => 1) as unknown as string } },
    ]));
    out.afterBadPut = !!(await cache.get('x/one'));

    // The user's archive: version 2 refused, version 3 stored with its headers, then removed.
    const head = (v: number) => new Blob([new TextEncoder().encode('PMTiles'), new Uint8Array([v]), new Uint8Array(992)]);
    out.v2 = await failure(s.storeUserBasemap(head(2), root));
    out.v2Stored = await s.cachedFileSize(s.USER_BASEMAP_PATH, root);
    await s.storeUserBasemap(head(3), root);
    const user = await cache.get(s.USER_BASEMAP_PATH);
    out.user = user && { size: user.body.byteLength, headers: user.headers };
    await s.removeUserBasemap(root);
    out.userAfterRemove = await s.readCachedFile(s.USER_BASEMAP_PATH, root);

    // Removing the installed pack deletes its entries and its record.
    await s.removePack({ id: 'ref' }, [{ path: 'data/fx/a.bin' }, { path: 'data/fx/b.bin' }], root);
    out.afterRemove = [await cache.get('data/fx/b.bin'), s.readInstalledPacks().length];
    return out;
  });

  expect(result).toEqual({
    kind: 'indexeddb',
    lastProgress: 1,
    a: {
      size: 70000,
      headers: { 'content-type': 'application/x-fixture', 'content-length': '70000', 'x-pack-version': '7bdefc71' },
    },
    bSize: 30000,
    records: ['ref@7bdefc71:100000'],
    inCacheStorage: false,
    mismatch: 'Error: Gói “bad” tải về bị hỏng (sai mã kiểm tra) nên chưa được lưu. Hãy tải lại gói.',
    afterMismatch: null,
    cancelled: true,
    afterCancel: [false, false],
    recordsAfter: ['ref'],
    badPut: expect.stringMatching(/^DataCloneError/),
    afterBadPut: false,
    v2: 'Error: Tệp không phải PMTiles phiên bản 3.',
    v2Stored: null,
    user: { size: 1000, headers: { 'content-type': 'application/vnd.pmtiles', 'content-length': '1000' } },
    userAfterRemove: null,
    afterRemove: [null, 0],
  });
});
