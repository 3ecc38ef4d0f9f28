// The map view in Chromium over the built web edition: overlays across style
// changes, hit-testing, the basemap key, camera moves, the pin and locate.
// The page exposes the renderer and the view through `__ordaviaE2E`.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { startServer, DIST, type StaticServer } from '../e2e/server';
import { openSession, pageTrouble, type Session } from '../e2e/browser';
import { centreBasemapFixture } from './pmtilesFixture';
import { TERMS_VERSION } from '../panels/terms';
import { DEFAULT_LAYER_STATES } from '../layers/defaultLayerStates';
import { RENDERER_LOCALE } from './rendererLocale';

// Software WebGL on a busy machine can be slow to first draw.
vi.setConfig({ testTimeout: 120_000, hookTimeout: 120_000 });

const ROOT = process.env.ORDAVIA_MAP_DIST ?? DIST;
const FIXTURE = centreBasemapFixture(10, 14);

let server: StaticServer;
let session: Session;
let page: Page;

/** Only the test server is reachable: online services fail as without a network. */
async function open(): Promise<void> {
  session = await openSession({ viewport: { width: 1280, height: 820 } });
  page = session.page;
  page.setDefaultTimeout(90_000);
  await session.context.route((url) => !url.href.startsWith(server.url), (route) => route.abort());
  const layers = Object.fromEntries(Object.keys(DEFAULT_LAYER_STATES).map((id) => [id, { visible: false, opacity: 1 }]));
  await page.addInitScript(
    ([settings, layerStates]) => {
      if (!localStorage.getItem('ordavia.settings')) localStorage.setItem('ordavia.settings', settings);
      if (!localStorage.getItem('ordavia.layers')) localStorage.setItem('ordavia.layers', layerStates);
    },
    [JSON.stringify({ basemap: 'osm', acceptedTerms: TERMS_VERSION, motion: true }), JSON.stringify(layers)] as const,
  );
  await page.goto(`${server.url}/`);
  await page.waitForFunction(() => window.__ordaviaE2E?.view?.styleLoaded === true, null, { timeout: 90_000 });
}

/** Resolves once the next style has loaded (call before triggering the change). */
const nextStyleLoad = () =>
  page.evaluate(
    () =>
      new Promise<void>((ok) => {
        window.__ordaviaE2E!.map.once('style.load', () => ok());
      }),
  );

const square = (x: number, y: number, s: number) => ({
  type: 'Polygon' as const,
  coordinates: [[[x, y], [x + s, y], [x + s, y + s], [x, y + s], [x, y]]],
});

beforeAll(async () => {
  server = await startServer(ROOT);
  server.routes.push((_req, res, path) => {
    if (path !== '/__test/basemap.pmtiles') return false;
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': FIXTURE.length });
    res.end(Buffer.from(FIXTURE));
    return true;
  });
  await open();
});

// Each test checks that no renderer error and no uncaught error came while it ran.
afterEach(() => {
  expect(session.log.take(pageTrouble)).toEqual([]);
});

afterAll(async () => {
  await session?.close();
  await server?.close();
});

const overlayIds = () =>
  page.evaluate(() =>
    window.__ordaviaE2E!.map
      .getStyle()
      .layers.map((l) => l.id)
      .filter((id) => id.startsWith('ov-') && /^ov-(A|B|C)-/.test(id)),
  );

describe('in the application', () => {
  it('the root creates the view in the map area and keeps it in step', async () => {
    const start = await page.evaluate(() => {
      const { map, view } = window.__ordaviaE2E!;
      return {
        same: map === view.map,
        inArea: !!document.querySelector('.map-area .map-view .maplibregl-canvas'),
        key: view.basemapKey,
        ratio: map.getPixelRatio(),
        reduced: view.reducedMotion,
      };
    });
    expect(start).toEqual({ same: true, inArea: true, key: 'osm:true:0', ratio: 1, reduced: false });

    // the system's reduced-motion preference reaches the view
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.waitForFunction(() => window.__ordaviaE2E!.view.reducedMotion === true);
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    await page.waitForFunction(() => window.__ordaviaE2E!.view.reducedMotion === false);

    // the renderer follows the size of its area
    await page.setViewportSize({ width: 1100, height: 700 });
    await page.waitForFunction(() => {
      const { map } = window.__ordaviaE2E!;
      const area = document.querySelector('.map-view') as HTMLElement;
      return Math.abs(map.getCanvas().clientWidth - area.clientWidth) <= 1 && Math.abs(map.getCanvas().clientHeight - area.clientHeight) <= 1;
    });
    // narrower than 760 px: the bottom sheet covers the zoom buttons and the scale bar
    const shown = () =>
      page.evaluate(() =>
        ['.maplibregl-ctrl-zoom-in', '.maplibregl-ctrl-scale', '.maplibregl-ctrl-attrib'].map((sel) => {
          const el = document.querySelector(sel) as HTMLElement | null;
          return !!el && el.getClientRects().length > 0;
        }),
      );
    expect(await shown()).toEqual([true, true, true]);
    expect(await page.evaluate(() => document.querySelector('.maplibregl-ctrl-zoom-in')!.getBoundingClientRect().width)).toBe(40);
    await page.setViewportSize({ width: 759, height: 700 });
    expect(await shown()).toEqual([false, false, true]);
    await page.setViewportSize({ width: 1280, height: 820 });
  });

  it('every text of the renderer is Vietnamese: its whole table is ours, and so are its controls', async () => {
    const shown = await page.evaluate(() => {
      const map = window.__ordaviaE2E!.map as unknown as { _locale: Record<string, string> };
      const texts = (sel: string) => {
        const el = document.querySelector(sel);
        return el && [el.getAttribute('title'), el.getAttribute('aria-label')];
      };
      return {
        table: map._locale,
        zoomIn: texts('.maplibregl-ctrl-zoom-in'),
        zoomOut: texts('.maplibregl-ctrl-zoom-out'),
        attribution: texts('.maplibregl-ctrl-attrib-button'),
        canvas: document.querySelector('.maplibregl-canvas')?.getAttribute('aria-label'),
      };
    });
    // A renderer upgrade that brings a text of its own fails here until it is translated.
    expect(shown.table).toEqual(RENDERER_LOCALE);
    expect(shown.zoomIn).toEqual(['Phóng to', 'Phóng to']);
    expect(shown.zoomOut).toEqual(['Thu nhỏ', 'Thu nhỏ']);
    expect(shown.attribution).toEqual(['Hiện/ẩn nguồn dữ liệu bản đồ', 'Hiện/ẩn nguồn dữ liệu bản đồ']);
    expect(shown.canvas).toBe('Bản đồ');
  });

  it('a click drops the "select" pin and opens the information tab', async () => {
    // The case before ends by widening the window again: click once the frame has left
    // the bottom-sheet layout, the map fills its area and nothing covers the point.
    const target = await page
      .waitForFunction(() => {
        const canvas = window.__ordaviaE2E!.map.getCanvas();
        const area = document.querySelector('.map-view') as HTMLElement;
        if (document.querySelector('.frame.narrow')) return null;
        if (Math.abs(canvas.clientWidth - area.clientWidth) > 1 || Math.abs(canvas.clientHeight - area.clientHeight) > 1) return null;
        const r = canvas.getBoundingClientRect();
        const point = { x: r.left + r.width * 0.6, y: r.top + r.height * 0.4 };
        return document.elementFromPoint(point.x, point.y) === canvas ? point : null;
      })
      .then((handle) => handle.jsonValue() as Promise<{ x: number; y: number }>);
    await page.mouse.click(target.x, target.y);
    await page.waitForSelector('.ordavia-pin[data-kind="select"]');
    await page.waitForSelector('#tab-info[aria-selected="true"]');
    const pin = await page.evaluate(() => document.querySelector('.ordavia-pin')!.getBoundingClientRect().toJSON());
    expect(Math.abs(pin.left + pin.width / 2 - target.x)).toBeLessThanOrEqual(1.5);
    expect(Math.abs(pin.bottom - target.y)).toBeLessThanOrEqual(1.5);
  });

  it('the locate button reports a refused permission as a warning toast', async () => {
    await page.click('button[aria-label="Định vị vị trí của tôi"]');
    const toast = await page.waitForSelector('.toast.toast-warn');
    expect(await toast.textContent()).toBe('Bạn chưa cho phép truy cập vị trí.');
  });
});

describe('overlays', () => {
  beforeAll(async () => {
    await page.evaluate(() => {
      const { view } = window.__ordaviaE2E!;
      view.setReducedMotion(true);
      view.flyTo([105.835, 21.025], 14);
    });
  });

  it('an overlay set before the first style load appears once it loads', async () => {
    const result = await page.evaluate(async () => {
      const { view } = window.__ordaviaE2E!;
      const View = view.constructor as unknown as new (o: object) => typeof view;
      const div = document.createElement('div');
      div.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:200px';
      document.body.append(div);
      const second = new View({
        container: div,
        pixelRatio: 1,
        reducedMotion: true,
        onClick: () => {},
      });
      second.clearPin(); // before any pin: nothing happens
      second.setOverlay({
        id: 'early',
        color: '#a78bfa',
        data: { type: 'FeatureCollection', features: [] },
        visible: true,
        opacity: 1,
        dashed: false,
      });
      const before = !!second.map.getSource('ov-early');
      await new Promise<void>((ok) => second.map.once('style.load', () => ok()));
      const ids = second.map.getStyle().layers.map((l) => l.id);
      second.destroy();
      div.remove();
      return { before, ids };
    });
    expect(result.before).toBe(false);
    // A new view draws no basemap of its own until one is set: only the overlay's layers.
    expect(result.ids).toEqual(['ov-early-fill', 'ov-early-line', 'ov-early-point']);
  });

  it('creates one source and three filtered layers per overlay, above the basemap, in first-set order', async () => {
    await page.evaluate(
      ([a, b]) => {
        const { view } = window.__ordaviaE2E!;
        const fc = (geometry: object, props: object, id: number) => ({
          type: 'FeatureCollection' as const,
          features: [{ type: 'Feature' as const, id, properties: props, geometry: geometry as GeoJSON.Geometry }],
        });
        view.setOverlay({ id: 'A', color: '#e2694a', data: fc(a, { name: 'Ô A' }, 1), visible: true, opacity: 0.5, dashed: true });
        view.setOverlay({ id: 'B', color: '#2bb3a3', data: fc(b, { name: 'Ô B' }, 1), visible: true, opacity: 1, dashed: false });
        view.setOverlay({
          id: 'C',
          color: '#f2b84b',
          data: fc({ type: 'Point', coordinates: [105.845, 21.025] }, { name: 'Điểm C' }, 7),
          visible: true,
          opacity: 1,
          dashed: false,
        });
      },
      [square(105.82, 21.01, 0.01), square(105.824, 21.014, 0.004)] as const,
    );
    expect(await overlayIds()).toEqual([
      'ov-A-fill', 'ov-A-line', 'ov-A-point',
      'ov-B-fill', 'ov-B-line', 'ov-B-point',
      'ov-C-fill', 'ov-C-line', 'ov-C-point',
    ]);
    const spec = await page.evaluate(() => {
      const { map } = window.__ordaviaE2E!;
      const layer = (id: string) => map.getStyle().layers.find((l) => l.id === id) as unknown as Record<string, unknown>;
      return {
        fill: layer('ov-A-fill'),
        line: layer('ov-A-line'),
        point: layer('ov-C-point'),
        source: map.getStyle().sources['ov-A'] as unknown as Record<string, unknown>,
      };
    });
    expect(spec.fill.filter).toEqual(['match', ['geometry-type'], ['Polygon', 'MultiPolygon'], true, false]);
    expect(spec.line.filter).toEqual(['match', ['geometry-type'], ['LineString', 'MultiLineString', 'Polygon', 'MultiPolygon'], true, false]);
    expect(spec.fill.paint).toMatchObject({ 'fill-color': '#e2694a', 'fill-opacity': 0.02 });
    expect(spec.line.paint).toMatchObject({ 'line-opacity': 0.5, 'line-dasharray': [2, 1.5] });
    expect(spec.line.layout).toMatchObject({ 'line-join': 'round', 'line-cap': 'round', visibility: 'visible' });
    expect(spec.point.paint).toMatchObject({ 'circle-stroke-color': '#0b1220', 'circle-stroke-width': 1.5, 'circle-opacity': 1 });
    expect(spec.source).toMatchObject({ type: 'geojson', tolerance: 0.5 });
  });

  it('same data object → paint only; a new object → data replaced', async () => {
    const r = await page.evaluate(() => {
      const { map, view } = window.__ordaviaE2E!;
      const src = map.getSource('ov-A') as unknown as { setData(d: unknown): unknown };
      let calls = 0;
      const original = src.setData.bind(src);
      src.setData = (d: unknown) => {
        calls++;
        return original(d);
      };
      const spec = view.overlays.get('A')!;
      view.setOverlay({ ...spec, opacity: 0.3, color: '#123456' });
      const afterPaint = {
        calls,
        opacity: map.getPaintProperty('ov-A-line', 'line-opacity'),
        color: map.getPaintProperty('ov-A-fill', 'fill-color'),
      };
      view.setOverlay({ ...spec, data: { ...spec.data }, opacity: 0.5, color: '#e2694a' });
      return { afterPaint, callsAfterNew: calls };
    });
    expect(r.afterPaint).toEqual({ calls: 0, opacity: 0.3, color: '#123456' });
    expect(r.callsAfterNew).toBe(1);
  });

  it('switching basemap or theme keeps every overlay above it, in order and paint', async () => {
    const paintOf = () =>
      page.evaluate(() => {
        const { map } = window.__ordaviaE2E!;
        return ['ov-A-fill', 'ov-A-line', 'ov-B-line', 'ov-C-point'].map((id) => {
          const l = map.getStyle().layers.find((x) => x.id === id) as unknown as { paint: unknown; layout: unknown };
          return [l.paint, l.layout];
        });
      });
    const before = await paintOf();
    const order = await overlayIds();
    // theme only (osm style reloads too: the dark flag is part of the key)
    let loaded = nextStyleLoad();
    const dark = await page.evaluate(() => document.documentElement.dataset.theme === 'dark');
    await page.evaluate((d) => window.__ordaviaE2E!.view.setBasemap('osm', !d, null), dark);
    await loaded;
    expect(await overlayIds()).toEqual(order);
    expect(await paintOf()).toEqual(before);
    // offline archive, dark flavour
    loaded = nextStyleLoad();
    const offline = await page.evaluate(async () => {
      const { map, view } = window.__ordaviaE2E!;
      const buf = await (await fetch('/__test/basemap.pmtiles')).arrayBuffer();
      view.setBasemap('offline', true, buf);
      await new Promise<void>((ok) => map.once('style.load', () => ok()));
      const style = map.getStyle();
      const ids = style.layers.map((l) => l.id);
      return {
        size: buf.byteLength,
        url: (style.sources.protomaps as { url?: string }).url,
        sprite: style.sprite,
        first: ids[0],
        basemapLayers: ids.filter((id) => !id.startsWith('ov-')).length,
        // every overlay layer lies above every basemap layer
        above: ids.findIndex((id) => id.startsWith('ov-')) === ids.length - ids.filter((id) => id.startsWith('ov-')).length,
      };
    });
    await loaded;
    expect(offline.url).toBe(`pmtiles://hanoi-${offline.size}.pmtiles`);
    expect(offline.sprite).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/sprites\/dark$/);
    expect(offline.first).toBe('background');
    expect(offline.basemapLayers).toBe(71);
    expect(offline.above).toBe(true);
    expect(await overlayIds()).toEqual(order);
    expect(await paintOf()).toEqual(before);
    // the archive's tiles are decoded: the lake of the fixture is drawn at the centre
    await page.evaluate(() => new Promise<void>((ok) => window.__ordaviaE2E!.map.once('idle', () => ok())));
    const water = await page.evaluate(() => window.__ordaviaE2E!.map.queryRenderedFeatures({ layers: ['water'] }).length);
    expect(water).toBeGreaterThan(0);
  });

  it('removing an overlay and setting it again puts it on top', async () => {
    const r = await page.evaluate(() => {
      const { map, view } = window.__ordaviaE2E!;
      const spec = view.overlays.get('A')!;
      view.removeOverlay('A');
      const gone = !map.getSource('ov-A') && !map.getLayer('ov-A-fill') && !view.order.includes('A');
      view.setOverlay(spec);
      return { gone, order: view.order.filter((id) => ['A', 'B', 'C'].includes(id)) };
    });
    expect(r.gone).toBe(true);
    expect(r.order).toEqual(['B', 'C', 'A']);
    expect((await overlayIds()).slice(-3)).toEqual(['ov-A-fill', 'ov-A-line', 'ov-A-point']);
  });
});

describe('clicks', () => {
  /** Clicks the page at a geographic position and returns the reported MapClick. */
  async function clickAt(lngLat: [number, number]) {
    const point = await page.evaluate((ll) => {
      const { map, view } = window.__ordaviaE2E!;
      const w = window as unknown as { __lastClick?: unknown; __wrapped?: boolean };
      if (!w.__wrapped) {
        const original = view.opts.onClick;
        view.opts.onClick = (c) => {
          w.__lastClick = c;
          original(c);
        };
        w.__wrapped = true;
      }
      w.__lastClick = undefined;
      const p = map.project(ll);
      const r = map.getCanvas().getBoundingClientRect();
      return { x: r.left + p.x, y: r.top + p.y };
    }, lngLat);
    await page.mouse.click(point.x, point.y);
    await page.waitForFunction(() => (window as unknown as { __lastClick?: unknown }).__lastClick !== undefined);
    return page.evaluate(
      () => (window as unknown as { __lastClick: import('./types').MapClick }).__lastClick,
    );
  }

  beforeAll(async () => {
    await page.evaluate(
      () =>
        new Promise<void>((ok) => {
          const { map, view } = window.__ordaviaE2E!;
          view.fitBounds([105.82, 21.01, 105.85, 21.03], 15);
          map.once('idle', () => ok());
          map.triggerRepaint();
        }),
    );
  });

  it('a click on a polygon edge reports the feature once, topmost first', async () => {
    const click = await clickAt([105.83, 21.01]); // middle of A's southern edge
    expect(click.lngLat[0]).toBeCloseTo(105.83, 3);
    expect(click.lngLat[1]).toBeCloseTo(21.01, 3);
    expect(click.features).toEqual([{ overlayId: 'A', properties: { name: 'Ô A' }, geometryType: 'Polygon' }]);
    // B lies inside A; A was set again last, so it is drawn on top and reported first
    const both = await clickAt([105.826, 21.016]);
    expect(both.features.map((f) => f.overlayId)).toEqual(['A', 'B']);
  });

  it('a click on empty map still reports, with no features', async () => {
    const click = await clickAt([105.84, 21.012]);
    expect(click.features).toEqual([]);
  });

  it('a hidden overlay, and one whose features are found elsewhere, is never reported', async () => {
    const cases: [string, Partial<import('./types').OverlaySpec>][] = [
      // hidden from the next frame on
      ['hidden', { visible: false }],
      ['drawn, its hits found elsewhere', { visible: true, clickHits: false }],
    ];
    for (const [name, change] of cases) {
      await page.evaluate(
        (change) =>
          new Promise<void>((ok) => {
            const { map, view } = window.__ordaviaE2E!;
            view.setOverlay({ ...view.overlays.get('B')!, ...change });
            map.once('idle', () => ok());
            map.triggerRepaint();
          }),
        change,
      );
      const click = await clickAt([105.826, 21.016]);
      expect(click.features.map((f) => f.overlayId), name).toEqual(['A']);
    }
  });
});

describe('an overlay given as a Blob of its text', () => {
  it('is fetched and parsed by the renderer\'s worker: drawn and hit, its data never on the page, its address let go when removed', async () => {
    const result = await page.evaluate(async (polygon) => {
      const { map, view } = window.__ordaviaE2E!;
      // Everything the page itself fetches from object URLs.
      const pageFetches: string[] = [];
      const fetch = window.fetch;
      window.fetch = (input, init) => {
        const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
        if (url.startsWith('blob:')) pageFetches.push(url);
        return fetch(input, init);
      };
      const text = JSON.stringify({
        type: 'FeatureCollection',
        features: [{ type: 'Feature', id: 0, properties: { name: 'Ô D' }, geometry: polygon }],
      });
      const idle = () => new Promise<void>((ok) => map.once('idle', () => ok()));
      const ready = new Promise<void>((ok) => {
        const check = () => {
          if (map.getSource('ov-D') && map.isSourceLoaded('ov-D')) {
            map.off('sourcedata', check);
            ok();
          }
        };
        map.on('sourcedata', check);
      });
      view.setOverlay({ id: 'D', color: '#5fbf6a', data: new Blob([text]), visible: true, opacity: 1, dashed: false });
      await ready;
      map.triggerRepaint();
      await idle();
      const source = map.getSource('ov-D') as unknown as { _data: { url?: string; geojson?: unknown } };
      const p = map.project([105.836, 21.024]);
      const hits = map.queryRenderedFeatures([p.x, p.y], { layers: ['ov-D-fill'] }).map((f) => f.properties);
      const address = source._data.url ?? '';
      const objectUrl = decodeURIComponent(address.slice(address.indexOf('/layer/') + 7));
      const before = await fetch(objectUrl).then((r) => r.ok, () => false);
      view.removeOverlay('D');
      const after = await fetch(objectUrl).then((r) => r.ok, () => false);
      window.fetch = fetch;
      return { hits, pageFetches, dataOnPage: source._data.geojson !== undefined, address, before, after };
    }, square(105.834, 21.022, 0.004));
    expect(result.hits).toEqual([{ name: 'Ô D' }]);
    expect(result.address).toMatch(/^ordavia-blob:\/\/layer\/blob%3A/);
    expect(result.pageFetches).toEqual([]);
    expect(result.dataOnPage).toBe(false);
    expect([result.before, result.after]).toEqual([true, false]);
  });
});

describe('a Blob overlay on a page whose renderer workers are still loading its reader', () => {
  it('is held until they have it and then drawn by them, never read by the page', async () => {
    // Once the application's service worker has stored the shell, it would
    // answer the reader's script itself, out of the route's reach.
    await page.evaluate(async () => {
      for (const registration of await navigator.serviceWorker.getRegistrations()) await registration.unregister();
    });
    const fresh = await session.context.newPage();
    // The reader's script is answered only when the test says so.
    let release!: () => void;
    const held = new Promise<void>((ok) => (release = ok));
    await fresh.route(/overlayBlobLoader-[^/]*\.mjs$/, async (route) => {
      await held;
      await route.continue();
    });
    try {
      await fresh.addInitScript(() => {
        // Everything the page itself fetches from object URLs.
        const seen: string[] = [];
        (window as unknown as { __pageBlobFetches: string[] }).__pageBlobFetches = seen;
        const fetch = window.fetch;
        window.fetch = (input, init) => {
          const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
          if (url.startsWith('blob:')) seen.push(url);
          return fetch(input, init);
        };
      });
      await fresh.goto(`${server.url}/`);
      await fresh.waitForFunction(() => window.__ordaviaE2E?.view?.styleLoaded === true, null, { timeout: 90_000 });
      const setEarly = await fresh.evaluate((polygon) => {
        const { map, view } = window.__ordaviaE2E!;
        const text = JSON.stringify({ type: 'FeatureCollection', features: [{ type: 'Feature', properties: {}, geometry: polygon }] });
        view.setOverlay({ id: 'E', color: '#5fbf6a', data: new Blob([text]), visible: true, opacity: 1, dashed: false });
        view.setOverlay({ id: 'F', color: '#2bb3a3', data: { type: 'FeatureCollection', features: [] }, visible: true, opacity: 1, dashed: false });
        return { E: !!map.getSource('ov-E'), F: !!map.getSource('ov-F') };
      }, square(105.834, 21.022, 0.004));
      // The overlay from features in hand is drawn at once; the Blob waits.
      expect(setEarly).toEqual({ E: false, F: true });
      release();
      await fresh.waitForFunction(() => {
        const map = window.__ordaviaE2E!.map;
        return !!map.getSource('ov-E') && map.isSourceLoaded('ov-E');
      });
      const after = await fresh.evaluate(() => ({
        fetched: (window as unknown as { __pageBlobFetches: string[] }).__pageBlobFetches,
        // Held for a while, it still goes under the overlay set after it.
        order: window.__ordaviaE2E!.map
          .getStyle()
          .layers.map((l) => l.id)
          .filter((id) => /^ov-(E|F)-fill$/.test(id)),
      }));
      expect(after).toEqual({ fetched: [], order: ['ov-E-fill', 'ov-F-fill'] });
    } finally {
      release();
      await fresh.close();
    }
  });
});

describe('basemap key', () => {
  it('same mode, theme and file size reload nothing; offline without a file shows the raster style', async () => {
    const r = await page.evaluate(async () => {
      const { map, view } = window.__ordaviaE2E!;
      let calls = 0;
      const original = map.setStyle.bind(map);
      map.setStyle = ((...args: Parameters<typeof map.setStyle>) => {
        calls++;
        return original(...args);
      }) as typeof map.setStyle;
      const key = view.basemapKey;
      const [mode, dark, size] = key.split(':');
      const same = new ArrayBuffer(Number(size)); // same size, other bytes: same identity
      view.setBasemap(mode, dark === 'true', same);
      view.setBasemap(mode, dark === 'true', same);
      const unchanged = calls;
      view.setBasemap('offline', false, null);
      await new Promise<void>((ok) => map.once('style.load', () => ok()));
      const style = map.getStyle();
      map.setStyle = original;
      return {
        key,
        unchanged,
        after: calls,
        newKey: view.basemapKey,
        sources: Object.keys(style.sources),
        layers: style.layers.map((l) => l.id).filter((id) => !id.startsWith('ov-')),
      };
    });
    expect(r.key).toMatch(/^offline:true:\d+$/);
    expect(r.unchanged).toBe(0);
    expect(r.after).toBe(1);
    expect(r.newKey).toBe('offline:false:0');
    expect(r.layers).toEqual(['base']);
    expect(r.sources).toContain('osm');
  });
});

describe('camera', () => {
  it('reduced motion ends at the same camera as the animated move, at once', async () => {
    const r = await page.evaluate(async () => {
      const { map, view } = window.__ordaviaE2E!;
      const camera = () => ({ lng: map.getCenter().lng, lat: map.getCenter().lat, zoom: map.getZoom() });
      const settle = () => new Promise<void>((ok) => (map.isMoving() ? map.once('moveend', () => ok()) : ok()));
      const out: Record<string, unknown> = {};
      for (const [name, move] of [
        ['flyTo', () => view.flyTo([105.85, 21.04], 15)],
        ['fitBounds', () => view.fitBounds([105.8, 21.0, 105.9, 21.05])],
      ] as const) {
        view.setReducedMotion(true);
        map.jumpTo({ center: [105.7, 20.95], zoom: 11 });
        move();
        const instant = { ...camera(), moving: map.isMoving() };
        view.setReducedMotion(false);
        map.jumpTo({ center: [105.7, 20.95], zoom: 11 });
        move();
        const animating = map.isMoving();
        await settle();
        out[name] = { instant, animating, animated: camera() };
      }
      view.setReducedMotion(true);
      return out;
    });
    for (const name of ['flyTo', 'fitBounds']) {
      const { instant, animating, animated } = r[name] as {
        instant: { lng: number; lat: number; zoom: number; moving: boolean };
        animating: boolean;
        animated: { lng: number; lat: number; zoom: number };
      };
      expect(instant.moving).toBe(false);
      expect(animating).toBe(true);
      expect(instant.lng).toBeCloseTo(animated.lng, 6);
      expect(instant.lat).toBeCloseTo(animated.lat, 6);
      expect(instant.zoom).toBeCloseTo(animated.zoom, 6);
    }
  });
});

describe('pin', () => {
  it('is a 30 × 40 box anchored by its bottom centre, recoloured by kind, replayed on each show', async () => {
    const r = await page.evaluate(async () => {
      const { map, view } = window.__ordaviaE2E!;
      view.setReducedMotion(false);
      view.showPin([105.835, 21.025], 'approx');
      const el = document.querySelector('.ordavia-pin') as HTMLElement;
      const body = el.querySelector('.ordavia-pin-body') as HTMLElement;
      const first = body.getAnimations()[0];
      await first.ready;
      for (let i = 0; i < 5; i++) await new Promise((ok) => requestAnimationFrame(ok));
      const t1 = first.currentTime;
      view.showPin([105.835, 21.025], 'select');
      const again = body.getAnimations()[0];
      const t2 = again.currentTime;
      const box = el.getBoundingClientRect();
      const canvas = map.getCanvas().getBoundingClientRect();
      const p = map.project([105.835, 21.025]);
      const head = getComputedStyle(el.querySelector('.ordavia-pin-head')!);
      const out = {
        width: box.width,
        height: box.height,
        dx: box.left + box.width / 2 - (canvas.left + p.x),
        dy: box.bottom - (canvas.top + p.y),
        kind: el.dataset.kind,
        pointer: getComputedStyle(el).pointerEvents,
        t1: Number(t1),
        t2: Number(t2),
        restarted: again !== first,
        headBorder: head.borderTopStyle,
      };
      view.showPin([105.835, 21.025], 'something else');
      const other = el.dataset.kind;
      view.setReducedMotion(true);
      view.showPin([105.835, 21.025], 'unverified');
      const still = { animations: body.getAnimations().length, ring: getComputedStyle(el.querySelector('.ordavia-pin-ring')!).display };
      view.clearPin();
      return { ...out, other, still, attached: document.contains(el) };
    });
    expect(r.width).toBe(30);
    expect(r.height).toBe(40);
    expect(Math.abs(r.dx)).toBeLessThanOrEqual(1);
    expect(Math.abs(r.dy)).toBeLessThanOrEqual(1);
    expect(r.kind).toBe('select');
    expect(r.pointer).toBe('none');
    expect(r.headBorder).toBe('solid');
    expect(r.t1).toBeGreaterThan(0);
    expect(r.restarted).toBe(true);
    expect(r.t2).toBe(0);
    expect(r.other).toBe('exact');
    expect(r.still).toEqual({ animations: 0, ring: 'none' });
    expect(r.attached).toBe(false);
  });
});

describe('locate', () => {
  it('reports a refused permission, then finds the device once allowed', async () => {
    const refused = await page.evaluate(
      () => new Promise<string>((ok) => window.__ordaviaE2E!.view.locate((m) => ok(m), () => ok('success?'))),
    );
    expect(refused).toBe('Bạn chưa cho phép truy cập vị trí.');

    await session.context.grantPermissions(['geolocation'], { origin: server.url });
    await session.context.setGeolocation({ latitude: 21.0285, longitude: 105.8542, accuracy: 12.4 });
    const found = await page.evaluate(
      () =>
        new Promise<{ position: number[]; accuracy: number; kind?: string; centre: number[] }>((ok, fail) =>
          window.__ordaviaE2E!.view.locate(fail, (position, accuracy) => {
            const { map } = window.__ordaviaE2E!;
            const el = document.querySelector('.ordavia-pin') as HTMLElement | null;
            ok({ position, accuracy, kind: el?.dataset.kind, centre: map.getCenter().toArray() });
          }),
        ),
    );
    expect(found.position).toEqual([105.8542, 21.0285]);
    expect(found.accuracy).toBeCloseTo(12.4);
    expect(found.kind).toBe('exact');
    expect(found.centre[0]).toBeCloseTo(105.8542, 5);
  });

  it('reports a device without geolocation at once', async () => {
    const message = await page.evaluate(() => {
      const proto = Object.getPrototypeOf(navigator) as object;
      const saved = Object.getOwnPropertyDescriptor(proto, 'geolocation')!;
      Object.defineProperty(proto, 'geolocation', { configurable: true, get: () => undefined });
      let text = '';
      window.__ordaviaE2E!.view.locate((m) => (text = m));
      Object.defineProperty(proto, 'geolocation', saved);
      return text;
    });
    expect(message).toBe('Thiết bị không hỗ trợ định vị.');
  });
});
