// The reference layers, the layers panel and the point information panel on
// the built web edition in Chromium: what is requested when, what the panels
// show, and what a click on the map tells. Two browser profiles serve all
// cases (starting Chromium is the expensive part): a fresh one for the first
// start, and one prepared with stored settings and imported layers.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { DIST, startServer, type StaticServer } from '../e2e/server';
import { openSession, type Session } from '../e2e/browser';
import type { FeatureCollection } from '../userdata/geojson';
import { featuresBounds } from '../map/geometry';
import { wardAt } from './pointInfo';
import { oldUnitLine } from './oldUnits';

const SLOW = 120_000;

let server: StaticServer;
const sessions: Session[] = [];

beforeAll(async () => {
  server = await startServer();
});

afterAll(async () => {
  for (const s of sessions) await s.close();
  await server.close();
});

const readRef = (name: string): FeatureCollection =>
  JSON.parse(readFileSync(join(DIST, 'data/ref', name), 'utf8')) as FeatureCollection;

/** A fresh browser profile whose page reaches nothing but the test server. */
async function open(): Promise<Page> {
  const session = await openSession();
  sessions.push(session);
  // Generous waits: a busy machine may take long to start the map.
  session.page.setDefaultTimeout(60_000);
  await session.context.route(
    (url) => !url.href.startsWith(server.url),
    (route) => route.abort(),
  );
  // The page counts its own requests for reference files as it makes them,
  // so that "nothing was requested" can be read once the page has acted.
  await session.context.addInitScript(() => {
    const made: string[] = [];
    (window as unknown as { __refFetches: string[] }).__refFetches = made;
    const original = window.fetch;
    window.fetch = function (input: RequestInfo | URL, init?: RequestInit) {
      const href = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
      const path = new URL(href, location.href).pathname;
      if (path.startsWith('/data/ref/')) made.push(path);
      return original.call(this, input, init);
    };
  });
  return session.page;
}

/** Reference files the page has requested since it loaded. */
const refFetches = (page: Page) => page.evaluate(() => (window as unknown as { __refFetches: string[] }).__refFetches.length);

/** Paths of reference files requested since `from` (an index into the request log). */
const refRequests = (from: number) => server.requests.slice(from).filter((p) => p.startsWith('/data/ref/'));

const tab = (page: Page, name: string) => page.getByRole('tab', { name }).click();
const row = (page: Page, id: string) => page.locator(`.ly-row[data-layer="${id}"]`);
const layerSwitch = (page: Page, title: string) => page.getByRole('switch', { name: `Hiện lớp ${title}` });
const slider = (page: Page, title: string) => page.getByRole('slider', { name: `Độ đậm lớp ${title}` });
const storedLayers = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem('ordavia.layers') ?? '{}'));

const TITLES = {
  wards: 'Ranh giới phường/xã (từ 01/7/2025)',
  metro: 'Metro đang khai thác/xây dựng (hiện trạng)',
  river: 'Dòng chảy sông Hồng (hiện trạng)',
  rings: 'Đường vành đai (hiện trạng)',
  landmarks: 'Di tích, bảo tàng, điểm tham quan (hiện trạng)',
};

/** Waits until the overlay's data are on the map and the map has settled. */
async function overlayDrawn(page: Page, id: string) {
  await page.waitForFunction(
    (src) => {
      const map = window.__ordaviaE2E?.map;
      return !!map && !!map.getSource(src) && map.isSourceLoaded(src);
    },
    `ov-${id}`,
    { timeout: 60_000 },
  );
  await settled(page);
}

const settled = (page: Page) =>
  page.evaluate(
    () =>
      new Promise<void>((done) => {
        const map = window.__ordaviaE2E!.map;
        if (map.loaded()) done();
        else map.once('idle', () => done());
      }),
  );

/** What the map view was last given for an overlay (without its data), or null. */
const overlaySpec = (page: Page, id: string) =>
  page.evaluate((key) => {
    const spec = window.__ordaviaE2E?.view.overlays.get(key);
    if (!spec) return null;
    const { data, ...rest } = spec;
    return { ...rest, features: data instanceof Blob ? -1 : data.features.length };
  }, id);

/**
 * Moves the camera at once, clicks the map at the given position, and gives
 * the coordinate line shown. `rendered`: wait for the map to draw first (only
 * the reference features need it; wards and imports are found by geometry).
 */
async function clickMapAt(page: Page, lngLat: [number, number], zoom: number, rendered = false): Promise<string> {
  await page.evaluate(([center, z]) => window.__ordaviaE2E!.map.jumpTo({ center, zoom: z }), [lngLat, zoom] as const);
  if (rendered) await settled(page);
  const point = await page.evaluate((center) => {
    const map = window.__ordaviaE2E!.map;
    const p = map.project(center);
    const box = map.getCanvas().getBoundingClientRect();
    return { x: box.left + p.x, y: box.top + p.y };
  }, lngLat);
  const shown = () => page.evaluate(() => document.querySelector('.ly-coords')?.textContent ?? null);
  const before = await shown();
  await page.mouse.click(point.x, point.y);
  await expect.poll(shown, { timeout: 10_000 }).not.toBe(before);
  return (await shown()) ?? '';
}

describe('reference layers on a first start', () => {
  let page: Page;
  let mark = 0;

  beforeAll(async () => {
    page = await open();
    mark = server.requests.length;
    await page.goto(server.url + '/');
    await page.waitForSelector('.frame');
  }, SLOW);

  it('loads exactly the three visible layers; the others once when switched on, not again after off/on', async () => {
    await expect.poll(() => refRequests(mark).sort(), { timeout: 30_000 }).toEqual([
      '/data/ref/metro.geojson',
      '/data/ref/red-river.geojson',
      '/data/ref/wards.geojson',
    ]);

    // Drawn once loaded, with the catalog colour; only the boundaries dashed.
    await expect.poll(() => overlaySpec(page, 'dia-gioi-xa'), { timeout: 30_000 }).toEqual({
      id: 'dia-gioi-xa', color: '#a78bfa', visible: true, opacity: 0.55, dashed: true, features: 126,
    });
    expect(await overlaySpec(page, 'ref-metro')).toMatchObject({ color: '#ff5c8a', visible: true, opacity: 1, dashed: false });
    expect(await overlaySpec(page, 'ref-vanh-dai')).toBeNull();

    await page.getByRole('button', { name: 'Lớp bản đồ' }).click();
    // Sliders only for visible layers with shipped data, at their start values.
    expect(await slider(page, TITLES.wards).inputValue()).toBe('0.55');
    expect(await slider(page, TITLES.metro).inputValue()).toBe('1');
    expect(await slider(page, TITLES.river).inputValue()).toBe('0.9');
    expect(await page.getByRole('slider').count()).toBe(3);
    const rings = layerSwitch(page, TITLES.rings);
    const tooltip = () => rings.locator('xpath=..').getAttribute('title');
    expect(await rings.isChecked()).toBe(false);
    expect(await tooltip()).toBe('Hiện lớp');

    await rings.click();
    await expect
      .poll(() => refRequests(mark).filter((p) => p.endsWith('/ring-roads.geojson')).length, { timeout: 10_000 })
      .toBe(1);
    expect(await tooltip()).toBe('Ẩn lớp');
    expect(await slider(page, TITLES.rings).inputValue()).toBe('1');
    await expect.poll(() => row(page, 'ref-vanh-dai').locator('.spinner').count(), { timeout: 10_000 }).toBe(0);

    // Off and on again: the layer stays loaded; nothing is requested.
    const fetched = await refFetches(page);
    await rings.click();
    expect(await slider(page, TITLES.rings).count()).toBe(0);
    expect(await overlaySpec(page, 'ref-vanh-dai')).toMatchObject({ visible: false });
    await rings.click();
    // Drawn visible again: the switch has been acted on, and it asked for nothing.
    await expect.poll(() => overlaySpec(page, 'ref-vanh-dai')).toMatchObject({ visible: true });
    expect(await refFetches(page)).toBe(fetched);
    expect(refRequests(mark)).toHaveLength(4);
    expect((await storedLayers(page))['ref-vanh-dai']).toEqual({ visible: true, opacity: 1 });

    // The slider writes the opacity as it moves.
    await slider(page, TITLES.wards).fill('0.3');
    await expect.poll(async () => (await storedLayers(page))['dia-gioi-xa']).toEqual({ visible: true, opacity: 0.3 });
  }, SLOW);

  it('shows the callout with its count and the legal details, and fits a loaded layer', async () => {
    expect(await page.locator('.ly-callout').textContent()).toContain(
      '10 lớp quy hoạch chưa có dữ liệu hình học. Ứng dụng không tự vẽ ranh giới quy hoạch.',
    );
    expect(await page.locator('.ly-group').last().textContent()).toContain('Chưa có. Vào mục Dữ liệu để nhập GeoJSON.');
    const chung = row(page, 'qh-chung');
    expect(await chung.locator('.ly-badges').textContent()).toBe('Đã phê duyệtChưa có dữ liệu hình học');
    expect(await chung.getByRole('switch').count()).toBe(0);

    const wards = row(page, 'dia-gioi-xa');
    const title = wards.locator('.ly-title');
    await title.click();
    expect(await title.getAttribute('aria-expanded')).toBe('true');
    const details = wards.locator('.ly-details');
    const text = await details.textContent();
    expect(text).toContain('1656/NQ-UBTVQH15 (16/06/2025) — Sắp xếp các đơn vị hành chính cấp xã');
    expect(text).toContain('Ủy ban Thường vụ Quốc hội · Đã phê duyệt · Theo báo chí, chưa đối chiếu bản gốc');
    await details.getByRole('button', { name: 'Xem toàn lớp' }).click();
    // The camera ends centred on the box of every ward.
    const box = featuresBounds(readRef('wards.geojson').features)!;
    const centred = async () => {
      const [lng, lat] = await page.evaluate(() => window.__ordaviaE2E!.map.getCenter().toArray());
      // Latitude is centred in the map's projection, hence the looser bound.
      return Math.abs(lng - (box[0] + box[2]) / 2) < 0.01 && Math.abs(lat - (box[1] + box[3]) / 2) < 0.05;
    };
    await expect.poll(centred, { timeout: 10_000 }).toBe(true);
    // Planning layers have no loaded data and so no fit button.
    await chung.locator('.ly-title').click();
    expect(await chung.locator('.ly-details').getByRole('button', { name: 'Xem toàn lớp' }).count()).toBe(0);
    expect(await chung.locator('.ly-docs li').count()).toBe(2);
  }, SLOW);

  it('shows "Lỗi tải" for a failed load and loads again after off and on', async () => {
    let fail = true;
    server.routes.push((_req, res, path) => {
      if (!fail || path !== '/data/ref/landmarks.geojson') return false;
      res.writeHead(500).end();
      return true;
    });
    try {
      const from = server.requests.length;
      const landmarks = layerSwitch(page, TITLES.landmarks);
      await landmarks.click();
      await row(page, 'ref-dia-danh').getByText('Lỗi tải').waitFor();
      fail = false;
      await landmarks.click();
      await landmarks.click();
      await expect.poll(() => row(page, 'ref-dia-danh').getByText('Lỗi tải').count(), { timeout: 10_000 }).toBe(0);
      // The error clears as the new load starts, which may be before its request arrives.
      await expect.poll(() => refRequests(from), { timeout: 10_000 }).toEqual(['/data/ref/landmarks.geojson', '/data/ref/landmarks.geojson']);
      await expect.poll(() => overlaySpec(page, 'ref-dia-danh'), { timeout: 10_000 }).toMatchObject({ visible: true, dashed: false });
    } finally {
      server.routes.pop();
    }
  }, SLOW);
});

const square = (lng: number, lat: number, d: number) => ({
  type: 'Polygon',
  coordinates: [[[lng - d, lat - d], [lng + d, lat - d], [lng + d, lat + d], [lng - d, lat + d], [lng - d, lat - d]]],
});

function userLayer(id: string, title: string, targetLayerId: string | null, features: unknown[]) {
  return {
    id,
    title,
    fileName: `${id}.geojson`,
    targetLayerId,
    legalStatus: 'approved',
    documentNumber: '123/QĐ-UBND',
    sourceNote: 'Thử nghiệm',
    color: '#f2a541',
    importedAt: '2026-11-01T00:00:00.000Z',
    data: { type: 'FeatureCollection', features },
  };
}

/** Where the imported polygon lies: west of the city centre, inside a ward. */
const USER_AT: [number, number] = [105.8, 21.0];

describe('a prepared profile: stored settings and imported layers', () => {
  let page: Page;
  let mark = 0;

  beforeAll(async () => {
    page = await open();
    mark = server.requests.length;
    const props: Record<string, unknown> = { _layer: 'ẩn', long: 'x'.repeat(200) };
    for (let i = 0; i < 20; i++) props[`k${i}`] = i;
    const layers = [
      userLayer('a1', 'Lô A1', 'qh-chung', [{ type: 'Feature', id: 0, properties: props, geometry: square(...USER_AT, 0.01) }]),
      userLayer('a2', 'Lô A2', 'qh-chung', []),
      userLayer('b1', 'Tuyến B', 'metro-quy-hoach', []),
      userLayer('c1', 'Tự do', null, []),
    ];
    // Storage is written from a cheap page of the same origin before the
    // application first starts: the raster basemap (no network needed), the
    // notice acknowledged, the ward layer hidden, four imported layers.
    await page.goto(server.url + '/favicon.svg');
    await page.evaluate(
      (list) =>
        new Promise<void>((done, fail) => {
          localStorage.setItem('ordavia.settings', JSON.stringify({ basemap: 'osm', acceptedTerms: '2026-10-28' }));
          localStorage.setItem('ordavia.layers', JSON.stringify({ 'dia-gioi-xa': { visible: false, opacity: 0.55 } }));
          const open = indexedDB.open('ordavia', 1);
          open.onupgradeneeded = () => open.result.createObjectStore('kv');
          open.onerror = () => fail(open.error);
          open.onsuccess = () => {
            const tx = open.result.transaction('kv', 'readwrite');
            tx.objectStore('kv').put(list, 'userLayers');
            tx.oncomplete = () => {
              open.result.close();
              done();
            };
            tx.onerror = () => fail(tx.error);
          };
        }),
      layers,
    );
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    await page.goto(server.url + '/');
    await page.waitForSelector('.frame');
  }, SLOW);

  it('starts without the hidden ward layer and shows the empty information panel', async () => {
    await tab(page, 'Thông tin');
    expect(await page.locator('.ly-empty').textContent()).toContain(
      'Chạm hoặc bấm vào một vị trí trên bản đồ để xem phường/xã, các lớp quy hoạch và nguồn pháp lý tại đó.',
    );
    await overlayDrawn(page, 'ref-metro');
    await expect
      .poll(() => refRequests(mark).sort(), { timeout: 10_000 })
      .toEqual(['/data/ref/metro.geojson', '/data/ref/red-river.geojson']);
  }, SLOW);

  it('names the ward of a click with the ward layer hidden, says when outside, and copies the coordinates', async () => {
    const mark = server.requests.length;
    const coords = await clickMapAt(page, [105.8525, 21.0287], 14);
    expect(coords).toMatch(/^21\.\d{6}, 105\.\d{6}$/);
    const [lat, lng] = coords.split(', ').map(Number);
    const expected = wardAt([lng, lat], readRef('wards.geojson'));
    expect(expected).toMatch(/^(Phường|Xã) /);
    await expect
      .poll(() => page.locator('.ly-ward').textContent(), { timeout: 30_000 })
      .toBe(`Thuộc ${expected} (ranh giới tham khảo)`);
    // The wards before 1 July 2025 are fetched with the first point, once.
    await expect
      .poll(() => refRequests(mark).sort(), { timeout: 30_000 })
      .toEqual(['/data/ref/old-units.geojson', '/data/ref/wards.geojson']);
    expect(await page.getByRole('heading', { name: 'Đối tượng hiện trạng' }).count()).toBe(0);

    await page.getByRole('button', { name: 'Sao chép tọa độ' }).click();
    await page.getByText('Đã sao chép tọa độ.').waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(coords);

    // Beyond the city edge, still inside the map's panning limits.
    await clickMapAt(page, [104.6, 20.2], 10);
    await expect
      .poll(() => page.locator('.ly-ward').textContent(), { timeout: 10_000 })
      .toBe('Ngoài ranh giới phường/xã trong dữ liệu');
  }, SLOW);

  it('adds the ward before 1 July 2025 where an old polygon covers the point, nothing elsewhere', async () => {
    const old = readRef('old-units.geojson');
    // A point well inside an old unit: a grid point of its box whose neighbours lie in the same unit.
    const inside = (() => {
      for (const f of old.features) {
        const box = featuresBounds([f])!;
        for (let i = 1; i < 10; i++)
          for (let j = 1; j < 10; j++) {
            const p: [number, number] = [box[0] + ((box[2] - box[0]) * i) / 10, box[1] + ((box[3] - box[1]) * j) / 10];
            const line = oldUnitLine(p, old);
            const d = 0.002;
            const around = [[d, 0], [-d, 0], [0, d], [0, -d]].map(([x, y]) => oldUnitLine([p[0] + x, p[1] + y], old));
            if (line && around.every((l) => l === line)) return p;
          }
      }
      throw new Error('no old unit with room inside');
    })();
    const coords = await clickMapAt(page, inside, 14);
    const [lat, lng] = coords.split(', ').map(Number);
    const expected = oldUnitLine([lng, lat], old);
    expect(expected).toMatch(/^trước 01\/7\/2025: (Phường|Xã|Thị trấn) /);
    await expect.poll(() => page.locator('.ly-old-unit').textContent(), { timeout: 30_000 }).toBe(expected);
    // Beyond every old polygon (outside the city): no such line.
    await clickMapAt(page, [104.6, 20.2], 10);
    expect(oldUnitLine([104.6, 20.2], old)).toBeUndefined();
    await expect.poll(() => page.locator('.ly-old-unit').count(), { timeout: 10_000 }).toBe(0);
    expect(refRequests(mark).filter((p) => p.endsWith('/old-units.geojson'))).toHaveLength(1);
  }, SLOW);

  it('lists a clicked metro feature under "Đối tượng hiện trạng" with its source', async () => {
    const metro = readRef('metro.geojson');
    const line = metro.features.find((f) => f.geometry?.type === 'LineString')!;
    const coords = (line.geometry as unknown as { coordinates: [number, number][] }).coordinates;
    await clickMapAt(page, coords[Math.floor(coords.length / 2)], 16, true);
    const info = page.locator('.ly-info');
    await info.getByRole('heading', { name: 'Đối tượng hiện trạng' }).waitFor();
    const hit = info.locator('.ly-hit[data-overlay="ref-metro"]').first();
    expect(await hit.locator('.ly-hit-meta').textContent()).toBe(`${TITLES.metro} · Nguồn: OpenStreetMap (qua Overpass API)`);
    expect(await hit.locator('.ly-hit-head').textContent()).toContain('Hiện trạng');
    const labels = await hit.locator('.ly-props dt').allTextContents();
    expect(labels).toContain('Mã OSM');
    expect(labels).not.toContain('Đơn vị vận hành'); // null in the data: never shown
  }, SLOW);

  it('lists the imported polygon at a point, cut and limited, and marks its planning layer', async () => {
    await clickMapAt(page, USER_AT, 13);
    const info = page.locator('.ly-info');
    await info.getByRole('heading', { name: 'Dữ liệu tự nhập tại điểm này' }).waitFor();
    const hit = info.locator('.ly-hit').first();
    expect(await hit.locator('.ly-hit-meta').textContent()).toBe('Lô A1 → Quy hoạch chung xây dựng Thủ đô · 123/QĐ-UBND');
    const values = await hit.locator('.ly-props dd').allTextContents();
    expect(values).toHaveLength(14);
    expect(values[0]).toBe('x'.repeat(137) + '…');
    expect(await hit.locator('.ly-props dt').allTextContents()).not.toContain('_layer');
    const planning = info.locator('.ly-plan-list li');
    expect(await planning.count()).toBe(7);
    expect(await info.locator('li[data-layer="qh-chung"]').textContent()).toContain('Có dữ liệu tự nhập');
    expect(await info.locator('li[data-layer="qh-chi-tiet"]').textContent()).toContain('Chưa có dữ liệu');
  }, SLOW);

  it('finds a stored imported feature by its texts in the search tab, named after its layer', async () => {
    await tab(page, 'Tìm kiếm');
    await page.getByRole('searchbox', { name: 'Tìm kiếm địa chỉ' }).fill('xxxxxxxx');
    const row = page.locator('.search-row', { hasText: 'Lô A1' });
    await row.first().waitFor();
    expect(await row.first().locator('.search-row-title').textContent()).toBe('Đối tượng 1');
    expect(await row.first().locator('.search-row-subtitle').textContent()).toBe('Lô A1');
  }, SLOW);

  it('counts imports in the layers panel and hands "Nhập" to the import tab', async () => {
    await tab(page, 'Lớp');
    expect(await page.locator('.ly-callout').textContent()).toContain('8 lớp quy hoạch chưa có dữ liệu hình học.');
    const chung = row(page, 'qh-chung');
    expect(await chung.locator('.ly-badges').textContent()).toBe('Đã phê duyệt2 lớp tự nhập');
    expect(await chung.getByRole('button', { name: 'Nhập', exact: true }).count()).toBe(1);
    const users = page.locator('.ly-row[data-user-layer]');
    expect(await users.count()).toBe(4);
    expect(await users.first().locator('.ly-badges').textContent()).toBe('Đã phê duyệt1 đối tượng');

    // A user layer without a stored state is on; switching it off stores that.
    const a1 = layerSwitch(page, 'Lô A1');
    expect(await a1.isChecked()).toBe(true);
    await a1.click();
    expect((await storedLayers(page))['user-a1']).toEqual({ visible: false, opacity: 1 });

    // The target travels to the import tab as application state: nothing is written to storage.
    await page.evaluate(() => {
      const w = window as unknown as { __writes: string[][] };
      w.__writes = [];
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key: string, value: string) {
        if (this === sessionStorage) w.__writes.push([key, value]);
        return setItem.call(this, key, value);
      };
    });
    await row(page, 'qh-phan-khu').getByRole('button', { name: 'Nhập', exact: true }).click();
    expect(await page.getByRole('tab', { name: 'Dữ liệu' }).getAttribute('aria-selected')).toBe('true');
    await page.locator('.ud-picker').setInputFiles({
      name: 'a.geojson',
      mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify({ type: 'Point', coordinates: [105.8, 21] })),
    });
    const target = page.getByLabel('Lớp trong danh mục mà dữ liệu này thể hiện');
    expect(await target.inputValue()).toBe('qh-phan-khu');
    expect(await page.evaluate(() => (window as unknown as { __writes: string[][] }).__writes)).toEqual([]);
  }, SLOW);
});
