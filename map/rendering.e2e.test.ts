// Rendering check of the offline basemap in Chromium: the inner city at zoom
// 14 in the light and dark flavours, with Vietnamese labels (tone marks drawn
// from the shipped glyph ranges). Screenshots are kept under the system's
// temporary folder for a look by eye.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import type { Page } from 'playwright-core';
import { startServer, DIST, type StaticServer } from '../e2e/server';
import { openSession, pageTrouble, type Session } from '../e2e/browser';
import { centreBasemapFixture } from './pmtilesFixture';
import { TERMS_VERSION } from '../panels/terms';
import { DEFAULT_LAYER_STATES } from '../layers/defaultLayerStates';

// Software WebGL on a busy machine can be slow to first draw.
vi.setConfig({ testTimeout: 120_000, hookTimeout: 120_000 });

const ROOT = process.env.ORDAVIA_MAP_DIST ?? DIST;
const SHIPPED = join(ROOT, 'packs', 'hanoi-basemap.pmtiles');
/** The shipped archive when the build made one; otherwise a small archive of the centre. */
const ARCHIVE = existsSync(SHIPPED) ? new Uint8Array(readFileSync(SHIPPED)) : centreBasemapFixture(10, 14);
const OUT = process.env.ORDAVIA_SHOTS ?? tmpdir();
/** Letters only Vietnamese text needs (outside Latin-1). */
const VIETNAMESE = /[ăđĩũơưạ-ỹĂĐĨŨƠƯẠ-Ỹ]/;

let server: StaticServer;
let session: Session;
let page: Page;

beforeAll(async () => {
  server = await startServer(ROOT);
  server.routes.push((_req, res, path) => {
    if (path !== '/__test/basemap.pmtiles') return false;
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': ARCHIVE.length });
    res.end(Buffer.from(ARCHIVE));
    return true;
  });
  session = await openSession({ viewport: { width: 1280, height: 820 } });
  page = session.page;
  page.setDefaultTimeout(90_000);
  await session.context.route((url) => !url.href.startsWith(server.url), (route) => route.abort());
  const layers = Object.fromEntries(Object.keys(DEFAULT_LAYER_STATES).map((id) => [id, { visible: false, opacity: 1 }]));
  await page.addInitScript(
    ([settings, layerStates]) => {
      localStorage.setItem('ordavia.settings', settings);
      localStorage.setItem('ordavia.layers', layerStates);
    },
    [JSON.stringify({ basemap: 'osm', acceptedTerms: TERMS_VERSION, motion: false }), JSON.stringify(layers)] as const,
  );
  await page.goto(`${server.url}/`);
  await page.waitForFunction(() => window.__ordaviaE2E?.view?.styleLoaded === true, null, { timeout: 90_000 });
});

// Each test checks that no renderer error and no uncaught error came while it ran.
afterEach(() => {
  expect(session.log.take(pageTrouble)).toEqual([]);
});

afterAll(async () => {
  await session?.close();
  await server?.close();
});

interface Shot {
  labels: string[];
  luminance: number;
  colours: number;
}

async function render(dark: boolean): Promise<Shot> {
  await page.evaluate(async (d) => {
    const { map, view } = window.__ordaviaE2E!;
    const buf = await (await fetch('/__test/basemap.pmtiles')).arrayBuffer();
    view.setReducedMotion(true);
    const loaded = new Promise<void>((ok) => map.once('style.load', () => ok()));
    view.setBasemap('offline', d, buf);
    await loaded;
    view.flyTo([105.8342, 21.0278], 14);
    await new Promise<void>((ok) => map.once('idle', () => ok()));
  }, dark);
  const canvas = await page.evaluate(() => {
    const r = window.__ordaviaE2E!.map.getCanvas().getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  const png = await page.screenshot({ clip: canvas });
  writeFileSync(join(OUT, `ordavia-map-z14-${dark ? 'dark' : 'light'}.png`), png);
  return page.evaluate(async (b64) => {
    const { map } = window.__ordaviaE2E!;
    const labelLayers = map
      .getStyle()
      .layers.filter((l) => l.type === 'symbol')
      .map((l) => l.id);
    const labels = map
      .queryRenderedFeatures({ layers: labelLayers })
      .map((f) => String(f.properties['name:vi'] ?? f.properties.name ?? ''))
      .filter(Boolean);
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${b64}`)).blob());
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = c.getContext('2d')!;
    ctx.drawImage(bitmap, 0, 0);
    const { data } = ctx.getImageData(0, 0, bitmap.width, bitmap.height);
    let sum = 0;
    const colours = new Set<number>();
    for (let i = 0; i < data.length; i += 4) {
      sum += 0.2126 * data[i] + 0.7152 * data[i + 1] + 0.0722 * data[i + 2];
      colours.add((data[i] >> 3) * 1024 + (data[i + 1] >> 3) * 32 + (data[i + 2] >> 3));
    }
    return { labels: [...new Set(labels)], luminance: sum / (data.length / 4), colours: colours.size };
  }, png.toString('base64'));
}

describe('offline basemap at zoom 14 in the inner city', () => {
  it.each([
    [false, 'light'],
    [true, 'dark'],
  ])('draws the %s flavour (%s) with Vietnamese labels', async (dark, flavour) => {
    const shot = await render(dark);
    // the flavour's ground dominates the picture
    if (dark) expect(shot.luminance).toBeLessThan(110);
    else expect(shot.luminance).toBeGreaterThan(170);
    // more than a flat background: land, water, roads, labels
    expect(shot.colours).toBeGreaterThan(20);
    // labels with Vietnamese letters were placed
    expect(shot.labels.some((l) => VIETNAMESE.test(l))).toBe(true);
    // and the glyph ranges they need were served
    const glyphs = server.requests.filter((p) => p.startsWith('/fonts/'));
    expect(glyphs.some((p) => p.endsWith('/7680-7935.pbf'))).toBe(true);
    for (const p of glyphs.filter((g) => !g.includes('Devanagari'))) expect(existsSync(join(ROOT, p)), p).toBe(true);
    expect(server.requests).toContain(`/sprites/${flavour}.json`);
  });

  it('asks for the glyph ranges of a new basemap with its style, and fades labels only after its first idle', async () => {
    const seen = await page.evaluate(async () => {
      const { map, view } = window.__ordaviaE2E!;
      const buf = await (await fetch('/__test/basemap.pmtiles')).arrayBuffer();
      const fade = () => (map as unknown as { _fadeDuration: number })._fadeDuration;
      const since = performance.now();
      let firstTile = Infinity; // when the renderer first asked for a basemap tile
      const onTile = (e: object) => {
        const event = e as { sourceId?: string; tile?: unknown };
        if (event.tile && event.sourceId === 'protomaps') firstTile = Math.min(firstTile, performance.now());
      };
      map.on('dataloading', onTile);
      const idle = new Promise<void>((ok) => view.onceBasemapIdle(ok));
      // the same basemap again, from a fresh style with glyphs of its own
      view.forgetBasemap();
      view.setBasemap('offline', false, buf);
      const fadeWhileLoading = fade();
      await idle;
      map.off('dataloading', onTile);
      const glyphs = performance
        .getEntriesByType('resource')
        .filter((r) => r.startTime >= since && r.name.includes('/fonts/Noto%20Sans%20Regular/7680-7935.pbf'))
        .map((r) => r.startTime);
      return { fadeWhileLoading, fadeAfter: fade(), glyphAsked: Math.min(...glyphs), firstTileAsked: firstTile };
    });
    expect(seen.fadeWhileLoading).toBe(0);
    expect(seen.fadeAfter).toBe(200);
    // with the style, before the renderer asked for its first tile (not once a parsed tile needs them)
    expect(seen.glyphAsked).toBeLessThan(seen.firstTileAsked);
  });

});
