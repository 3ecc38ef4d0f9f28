// A network that is up but reaches no map server (every outside request
// fails): the application must still show a map. With an offline archive it
// switches to it and says so once; without one it says what to do. Each case
// starts the built web edition in a fresh profile.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { startServer, DIST, type StaticServer } from '../e2e/server';
import { openSession, type Session } from '../e2e/browser';
import { centreBasemapFixture } from './pmtilesFixture';
import { BASEMAP_LABELS, MSG_ONLINE_FAILED_NO_ARCHIVE, MSG_ONLINE_FALLBACK } from './basemap';
import { TERMS_VERSION } from '../panels/terms';
import { BASEMAP_PACK_PATH } from '../packs/store';

vi.setConfig({ testTimeout: 150_000, hookTimeout: 60_000 });

const ROOT = process.env.ORDAVIA_MAP_DIST ?? DIST;
const LABEL = 'Hồ Hoàn Kiếm Phường Hàng Bạc Ậ';
const FIXTURE = centreBasemapFixture(10, 14, LABEL);

let server: StaticServer;

beforeAll(async () => {
  server = await startServer(ROOT);
  server.routes.push((_req, res, path) => {
    if (path !== '/__test/basemap.pmtiles') return false;
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': FIXTURE.length });
    res.end(Buffer.from(FIXTURE));
    return true;
  });
});

afterAll(async () => {
  await server?.close();
});

interface Started {
  session: Session;
  page: Page;
  /** Outside addresses asked for, in order (every one of them failed). */
  outside: string[];
}

/**
 * Opens the application with `basemap` chosen and every outside request
 * failing; with `archive`, the user's own basemap file is stored first.
 * Every toast text the page ever shows is recorded in `__toastLog`.
 */
async function start(basemap: string, archive: boolean): Promise<Started> {
  const session = await openSession({ viewport: { width: 1280, height: 820 } });
  const { page, context } = session;
  page.setDefaultTimeout(90_000);
  const outside: string[] = [];
  await context.route(
    (url) => !url.href.startsWith(server.url),
    (route) => {
      outside.push(route.request().url());
      return route.abort('internetdisconnected');
    },
  );
  await page.addInitScript((settings) => {
    localStorage.setItem('ordavia.settings', settings);
    const log: string[] = [];
    (window as unknown as { __toastLog: string[] }).__toastLog = log;
    new MutationObserver((records) => {
      for (const r of records)
        for (const n of r.addedNodes)
          if (n instanceof HTMLElement && n.classList.contains('toast')) log.push(n.textContent ?? '');
    }).observe(document, { childList: true, subtree: true });
  }, JSON.stringify({ basemap, acceptedTerms: TERMS_VERSION, motion: false }));
  if (archive) {
    await page.goto(`${server.url}/favicon.svg`);
    await page.evaluate(async () => {
      const body = await (await fetch('/__test/basemap.pmtiles')).arrayBuffer();
      const cache = await caches.open('ordavia-packs-v1');
      await cache.put(
        '/packs/user-basemap.pmtiles',
        new Response(body, { headers: { 'content-type': 'application/octet-stream', 'content-length': String(body.byteLength) } }),
      );
    });
  }
  await page.goto(`${server.url}/`);
  return { session, page, outside };
}

/** What the notice says when it offers the basemap pack. */
const OFFER = 'Không tải được bản đồ trực tuyến. Lưu bản đồ nền trên thiết bị để xem ngay, cả khi mất mạng.';

const toastLog = (page: Page) => page.evaluate(() => (window as unknown as { __toastLog: string[] }).__toastLog);

/** Waits until the offline style over the archive has loaded and drawn, and returns its placed labels. */
async function offlineLabels(page: Page): Promise<string[]> {
  await page.waitForFunction(
    (size) => {
      const view = window.__ordaviaE2E?.view;
      return !!view && view.basemapKey.startsWith('offline:') && view.basemapKey.endsWith(`:${size}`) && view.styleLoaded;
    },
    FIXTURE.length,
    { timeout: 90_000 },
  );
  return page.evaluate(async () => {
    const { map } = window.__ordaviaE2E!;
    if (!map.loaded() || !map.areTilesLoaded()) await new Promise<void>((ok) => map.once('idle', () => ok()));
    const symbolLayers = map.getStyle().layers.filter((l) => l.type === 'symbol').map((l) => l.id);
    return [
      ...new Set(map.queryRenderedFeatures({ layers: symbolLayers }).map((f) => String(f.properties['name:vi'] ?? f.properties.name ?? ''))),
    ];
  });
}

describe('online basemap unreachable', () => {
  it.each([
    ['auto', /tiles\.openfreemap\.org\/styles\//],
    ['vector', /tiles\.openfreemap\.org\/styles\//],
    ['osm', /tile\.openstreetmap\.org\//],
  ])('"%s" with an offline archive ends on the offline basemap with labels, said once', async (mode, tried) => {
    const { session, page, outside } = await start(mode, true);
    try {
      expect(await offlineLabels(page)).toContain(LABEL);
      // the online basemap was tried first
      expect(outside.some((u) => tried.test(u))).toBe(true);
      await page.waitForFunction((text) => (window as unknown as { __toastLog: string[] }).__toastLog.includes(text), MSG_ONLINE_FALLBACK);
      expect(await toastLog(page)).toEqual([MSG_ONLINE_FALLBACK]);
      expect(await page.locator('.map-notice').count()).toBe(0);

      if (mode !== 'auto') return;
      // The next "online" event tries online again; it fails again and the map comes back.
      const asked = outside.length;
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await page.waitForFunction(() => (window as unknown as { __toastLog: string[] }).__toastLog.length === 2);
      expect(outside.slice(asked).some((u) => tried.test(u))).toBe(true);
      expect(await toastLog(page)).toEqual([MSG_ONLINE_FALLBACK, MSG_ONLINE_FALLBACK]);
      expect(await offlineLabels(page)).toContain(LABEL);
    } finally {
      await session.close();
    }
  });

  it('"offline" with an archive draws it without asking anything of the network', async () => {
    const { session, page, outside } = await start('offline', true);
    try {
      expect(await offlineLabels(page)).toContain(LABEL);
      // no placeholder style, tile or font request went out before the archive was found
      expect(outside).toEqual([]);
      expect(await toastLog(page)).toEqual([]);
    } finally {
      await session.close();
    }
  });

  it('without an archive, the notice installs the basemap pack in place, with progress and stop', async () => {
    // The pack's archive is held at the server until the test lets it go.
    let release: () => void = () => {};
    let gate = new Promise<void>((r) => (release = r));
    let asked = 0;
    server.routes.push(async (_req, _res, path) => {
      if (path !== '/' + BASEMAP_PACK_PATH) return false;
      asked++;
      await gate;
      return false;
    });
    const { session, page } = await start('auto', false);
    try {
      const notice = page.locator('.map-notice');
      const install = notice.getByRole('button', { name: /^Tải “Bản đồ nền Hà Nội” \(\d+,\d MB\)$/ });
      await install.waitFor();
      expect(await notice.locator('.pk-offer span').textContent()).toBe(OFFER);

      // Progress while it runs; stopping it leaves nothing stored and brings the offer back, silently.
      await install.click();
      const bar = notice.getByRole('progressbar', { name: 'Bản đồ nền Hà Nội' });
      await bar.waitFor();
      await expect.poll(() => asked, { timeout: 30_000 }).toBe(1);
      expect(await notice.getByRole('button', { name: /^Dừng \(\d+%\)$/ }).isVisible()).toBe(true);
      await notice.getByRole('button', { name: /^Dừng/ }).click();
      await install.waitFor();
      expect(await bar.count()).toBe(0);
      expect(await page.evaluate(() => localStorage.getItem('ordavia.installedPacks'))).toBeNull();
      release();

      // Installed in place: the map turns to the stored archive and the notice goes.
      gate = new Promise<void>((r) => (release = r));
      await install.click();
      await bar.waitFor();
      release();
      await page.waitForFunction((text) => (window as unknown as { __toastLog: string[] }).__toastLog.includes(text), 'Đã lưu “Bản đồ nền Hà Nội” trên thiết bị.');
      await page.waitForFunction(() => window.__ordaviaE2E?.view?.basemapKey.startsWith('offline:') === true, null, { timeout: 60_000 });
      await expect.poll(() => notice.count(), { timeout: 30_000 }).toBe(0);
      expect(await toastLog(page)).toEqual(['Đã lưu “Bản đồ nền Hà Nội” trên thiết bị.', MSG_ONLINE_FALLBACK]);
      expect(await page.evaluate(() => JSON.parse(localStorage.getItem('ordavia.installedPacks') ?? '[]').map((r: { id: string }) => r.id))).toEqual(['basemap']);
    } finally {
      release();
      server.routes.pop();
      await session.close();
    }
  });

  it('"auto" without an archive says what to do, and tries again when the mode is picked again', async () => {
    const { session, page, outside } = await start('auto', false);
    try {
      const notice = page.locator('.map-notice');
      const said = notice.locator('.pk-offer span');
      await said.waitFor();
      expect(await said.textContent()).toBe(OFFER);
      expect(await page.evaluate(() => window.__ordaviaE2E!.view.basemapKey)).toMatch(/^vector:(true|false):0$/);
      expect(await toastLog(page)).toEqual([]);

      // Picking the mode already chosen tries online again: the style is asked for
      // again, and once that fails too the notice says the same.
      const styleRequests = () => outside.filter((u) => /tiles\.openfreemap\.org\/styles\//.test(u)).length;
      const before = styleRequests();
      await page.getByRole('tab', { name: 'Cài đặt' }).click();
      await page.getByRole('radio', { name: BASEMAP_LABELS[0][1], exact: true }).click();
      await expect.poll(styleRequests, { timeout: 30_000 }).toBeGreaterThan(before);
      await said.waitFor();
      expect(await said.textContent()).toBe(OFFER);
      expect(await toastLog(page)).toEqual([]);
    } finally {
      await session.close();
    }
  });

  it('without an archive and without the list of packs, the notice sends to the offline tab', async () => {
    server.routes.push((_req, res, path) => {
      if (path !== '/data/packs.json') return false;
      res.writeHead(404).end();
      return true;
    });
    const { session, page } = await start('auto', false);
    try {
      const notice = page.locator('.map-notice');
      await notice.waitFor();
      expect(await notice.textContent()).toBe(MSG_ONLINE_FAILED_NO_ARCHIVE);
      expect(await notice.getByRole('button').count()).toBe(0);
    } finally {
      server.routes.pop();
      await session.close();
    }
  });
});
