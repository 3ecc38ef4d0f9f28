// Installing a basemap-sized pack in Chromium on both pack cache backends:
// an 18 MB archive plus 23 small files (the shape of the shipped basemap pack),
// served from a local server. Prints the time to download + check + store,
// the time to read the archive back, SHA-256 throughput and the JS heap peak.
import { randomBytes, createHash } from 'node:crypto';
import { afterAll, beforeAll, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startServer, type StaticServer } from '../../e2e/server';
import { openSession, type Session } from '../../e2e/browser';
import { bundlePackStore, type PackStoreScript } from '../testing/storeBundle';

const ARCHIVE = 18_488_211;
const files: Record<string, Buffer> = { '/packs/hanoi-basemap.pmtiles': randomBytes(ARCHIVE) };
for (let i = 0; i < 23; i++) files[`/fonts/bench/${i}.pbf`] = randomBytes(60_000 + i * 1000);
const pack = {
  id: 'basemap', title: 'Bản đồ nền Hà Nội', description: '', version: '96bea1d0', builtAt: '2026-10-28', license: '',
  files: Object.entries(files).map(([p, b]) => ({ path: p.slice(1), bytes: b.length, sha256: createHash('sha256').update(b).digest('hex') })),
};

let server: StaticServer;
let session: Session;

beforeAll(async () => {
  const script = await bundlePackStore();
  server = await startServer();
  server.routes.push((_req, res, path) => {
    if (path === '/store.js') return void res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' }).end(script), true;
    if (path === '/blank.html') return void res.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html>'), true;
    const body = files[path];
    if (!body) return false;
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length }).end(body);
    return true;
  });
  session = await openSession();
});

afterAll(async () => {
  await session?.close();
  await server?.close();
});

async function measure(page: Page, root: string) {
  return page.evaluate(
    async ([p, r]) => {
      const s = (window as unknown as { PackStore: PackStoreScript }).PackStore;
      const heap = () => (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? 0;
      let peak = heap();
      const timer = setInterval(() => (peak = Math.max(peak, heap())), 20);
      const kind = (await s.openPackCache(r))!.kind;
      const t0 = performance.now();
      await s.installPack(p as never, () => (peak = Math.max(peak, heap())), undefined, r);
      const t1 = performance.now();
      const archive = await s.readCachedFile('packs/hanoi-basemap.pmtiles', r);
      const t2 = performance.now();
      await s.sha256Hex(archive!);
      const t3 = performance.now();
      clearInterval(timer);
      await s.removePack(p as never, (p as { files: { path: string }[] }).files, r);
      return { kind, install: t1 - t0, read: t2 - t1, sha: t3 - t2, peak, size: archive!.byteLength };
    },
    [pack, root] as const,
  );
}

function print(label: string, m: Awaited<ReturnType<typeof measure>>) {
  const mb = m.size / 1048576;
  console.log(
    `${label} (${m.kind}): install 24 files / ${(ARCHIVE / 1048576).toFixed(1)} MB archive ${m.install.toFixed(0)} ms · ` +
      `read archive back ${m.read.toFixed(0)} ms · SHA-256 ${(mb / (m.sha / 1000)).toFixed(0)} MB/s · JS heap peak ${(m.peak / 1048576).toFixed(0)} MB`,
  );
}

it('installs a basemap-sized pack', async () => {
  const { page } = session;
  await page.goto(server.url + '/blank.html');
  await page.addScriptTag({ url: server.url + '/store.js' });
  print('web edition', await measure(page, '/'));

  await Promise.all([
    page.waitForURL(/^blob:/),
    page.evaluate(() => {
      location.href = URL.createObjectURL(new Blob(['<!doctype html>'], { type: 'text/html' }));
    }),
  ]);
  await page.addScriptTag({ url: server.url + '/store.js' });
  print('other scheme', await measure(page, server.url + '/'));
});
