// Time from page load to the map's first idle with the offline basemap, in
// Chromium over the built web edition. The archive is the shipped one when the
// build made it (else a small archive of the centre), installed as the user's
// own basemap file in the pack cache so that the application finds it at start.
// Prints one line per run and the median; asserts nothing about speed.
import { it } from 'vitest';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, DIST } from '../../e2e/server';
import { openSession } from '../../e2e/browser';
import { centreBasemapFixture } from '../pmtilesFixture';
import { TERMS_VERSION } from '../../panels/terms';

const RUNS = Number(process.env.ORDAVIA_BENCH_RUNS ?? 5);
const ROOT = process.env.ORDAVIA_MAP_DIST ?? DIST;
const SHIPPED = join(ROOT, 'packs', 'hanoi-basemap.pmtiles');
const shipped = existsSync(SHIPPED);
const ARCHIVE = shipped ? new Uint8Array(readFileSync(SHIPPED)) : centreBasemapFixture(10, 14);

interface Marks {
  mapCreated: number;
  offlineStyleLoaded: number;
  firstIdle: number;
  domContentLoaded: number;
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

it('page load → first idle with the offline basemap (Chromium)', async () => {
  const server = await startServer(ROOT);
  server.routes.push((_req, res, path) => {
    if (path !== '/__bench/basemap.pmtiles') return false;
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': ARCHIVE.length });
    res.end(Buffer.from(ARCHIVE));
    return true;
  });
  const session = await openSession({ viewport: { width: 1280, height: 820 } });
  const { page, context } = session;
  await context.route((url) => !url.href.startsWith(server.url), (route) => route.abort());
  await page.addInitScript((settings) => {
    localStorage.setItem('ordavia.settings', settings);
    const marks: Record<string, number> = {};
    (window as unknown as { __benchMarks: Record<string, number> }).__benchMarks = marks;
    document.addEventListener('DOMContentLoaded', () => (marks.domContentLoaded = performance.now()));
    const poll = () => {
      const e2e = window.__ordaviaE2E;
      if (!e2e) return void setTimeout(poll, 2);
      marks.mapCreated ??= performance.now();
      const { map, view } = e2e;
      const check = () => {
        // the offline style over the archive, not the raster fallback of "offline" without a file
        if (!/^offline:(true|false):[1-9]/.test(view.basemapKey) || !view.styleLoaded) return false;
        marks.offlineStyleLoaded ??= performance.now();
        return true;
      };
      map.on('style.load', check);
      map.on('idle', () => {
        if (check() && marks.firstIdle === undefined) marks.firstIdle = performance.now();
      });
    };
    poll();
  }, JSON.stringify({ basemap: 'offline', acceptedTerms: TERMS_VERSION, motion: true }));

  // First visit: install the archive as the user's own basemap file.
  await page.goto(`${server.url}/`);
  await page.evaluate(async () => {
    const body = await (await fetch('/__bench/basemap.pmtiles')).arrayBuffer();
    const cache = await caches.open('ordavia-packs-v1');
    await cache.put('/packs/user-basemap.pmtiles', new Response(body, { headers: { 'content-type': 'application/octet-stream', 'content-length': String(body.byteLength) } }));
  });

  const runs: Marks[] = [];
  for (let i = 0; i < RUNS; i++) {
    await page.goto(`${server.url}/`);
    await page.waitForFunction(() => (window as unknown as { __benchMarks: Marks }).__benchMarks.firstIdle !== undefined, null, {
      timeout: 120_000,
    });
    runs.push(await page.evaluate(() => (window as unknown as { __benchMarks: Marks }).__benchMarks));
  }
  await session.close();
  await server.close();

  const fmt = (v: number) => `${Math.round(v)} ms`.padStart(8);
  console.log(`\nmap load, Chromium (SwiftShader), archive: ${shipped ? 'shipped' : 'centre fixture'} ${ARCHIVE.length} bytes`);
  console.log('run  DOMContentLoaded  map created  offline style loaded  first idle');
  runs.forEach((r, i) =>
    console.log(`${String(i + 1).padStart(3)}  ${fmt(r.domContentLoaded)}          ${fmt(r.mapCreated)}     ${fmt(r.offlineStyleLoaded)}              ${fmt(r.firstIdle)}`),
  );
  console.log(
    `median: map created ${Math.round(median(runs.map((r) => r.mapCreated)))} ms, offline style ${Math.round(
      median(runs.map((r) => r.offlineStyleLoaded)),
    )} ms, first idle ${Math.round(median(runs.map((r) => r.firstIdle)))} ms (from navigation start)`,
  );
});
