// The reference layers, the layers panel and the point information panel on
// the built web edition in Chromium: what is requested when, what the panels
// show, and what a click on the map tells.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { DIST, startServer, type StaticServer } from '../e2e/server';
import { openSession, type Session } from '../e2e/browser';
import type { FeatureCollection } from '../userdata/geojson';
import { wardAt } from './pointInfo';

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
  await session.context.route(
    (url) => !url.href.startsWith(server.url),
    (route) => route.abort(),
  );
  return session.page;
}

/** Settings that draw the map without a network: the raster style (its tiles fail quietly). */
const QUIET_SETTINGS = JSON.stringify({ basemap: 'osm', acceptedTerms: '2026-10-28' });

async function load(page: Page, storage: Record<string, string> = {}) {
  await page.goto(server.url + '/');
  await page.evaluate((entries) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, { 'ordavia.settings': QUIET_SETTINGS, ...storage });
  await page.reload();
  await page.waitForSelector('.frame');
}

/** Paths of reference files requested since `from` (an index into the request log). */
const refRequests = (from: number) => server.requests.slice(from).filter((p) => p.startsWith('/data/ref/'));

const tab = (page: Page, name: string) => page.getByRole('tab', { name }).click();
const row = (page: Page, id: string) => page.locator(`.ly-row[data-layer="${id}"]`);
const layerSwitch = (page: Page, title: string) => page.getByRole('switch', { name: `Hiện lớp ${title}` });

const TITLES = {
  wards: 'Ranh giới phường/xã (từ 01/7/2025)',
  metro: 'Metro đang khai thác/xây dựng (hiện trạng)',
  river: 'Dòng chảy sông Hồng (hiện trạng)',
  rings: 'Đường vành đai (hiện trạng)',
  landmarks: 'Di tích, bảo tàng, điểm tham quan (hiện trạng)',
};

/** Waits until the overlay's data are on the map and the map has settled. */
async function overlayDrawn(page: Page, id: string) {
  await page.waitForFunction((src) => {
    const map = window.__ordaviaE2E?.map;
    return !!map && map.isStyleLoaded() && !!map.getSource(src) && map.isSourceLoaded(src);
  }, `ov-${id}`);
  await page.evaluate(
    () =>
      new Promise<void>((done) => {
        const map = window.__ordaviaE2E!.map;
        if (map.loaded()) done();
        else map.once('idle', () => done());
      }),
  );
}

/** Moves the camera at once and clicks the map at the given position. */
async function clickMapAt(page: Page, lngLat: [number, number], zoom: number) {
  const point = await page.evaluate(
    ([center, z]) =>
      new Promise<{ x: number; y: number }>((done) => {
        const map = window.__ordaviaE2E!.map;
        map.jumpTo({ center, zoom: z });
        const finish = () => {
          const p = map.project(center);
          const box = map.getCanvas().getBoundingClientRect();
          done({ x: box.left + p.x, y: box.top + p.y });
        };
        if (map.loaded()) finish();
        else map.once('idle', finish);
      }),
    [lngLat, zoom] as const,
  );
  await page.mouse.click(point.x, point.y);
  await page.waitForSelector('.ly-info');
  return page.evaluate(() => document.querySelector('.ly-coords')?.textContent ?? '');
}

describe('reference layers', () => {
  it('first start loads exactly the three visible layers; others load once when switched on', async () => {
    const page = await open();
    const mark = server.requests.length;
    await page.goto(server.url + '/');
    await page.waitForSelector('.frame');
    await expect.poll(() => refRequests(mark).sort(), { timeout: 15_000 }).toEqual([
      '/data/ref/metro.geojson',
      '/data/ref/red-river.geojson',
      '/data/ref/wards.geojson',
    ]);

    await page.getByRole('button', { name: 'Lớp bản đồ' }).click();
    // Sliders only for visible layers with shipped data, at their start values.
    const sliderValue = (title: string) => page.getByRole('slider', { name: `Độ đậm lớp ${title}` }).inputValue();
    expect(await sliderValue(TITLES.wards)).toBe('0.55');
    expect(await sliderValue(TITLES.metro)).toBe('1');
    expect(await sliderValue(TITLES.river)).toBe('0.9');
    expect(await page.getByRole('slider').count()).toBe(3);
    const ringSwitch = layerSwitch(page, TITLES.rings);
    expect(await ringSwitch.isChecked()).toBe(false);
    expect(await ringSwitch.locator('xpath=..').getAttribute('title')).toBe('Hiện lớp');

    await ringSwitch.click();
    await expect.poll(() => refRequests(mark).filter((p) => p.endsWith('ring-roads.geojson')).length).toBe(1);
    expect(await ringSwitch.locator('xpath=..').getAttribute('title')).toBe('Ẩn lớp');
    expect(await sliderValue(TITLES.rings)).toBe('1');
    await expect.poll(() => row(page, 'ref-vanh-dai').locator('.spinner').count()).toBe(0);

    // Off and on again: the layer stays loaded, nothing is requested.
    await ringSwitch.click();
    expect(await page.getByRole('slider', { name: `Độ đậm lớp ${TITLES.rings}` }).count()).toBe(0);
    await ringSwitch.click();
    await page.waitForTimeout(300);
    expect(refRequests(mark)).toHaveLength(4);
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem('ordavia.layers')))!)['ref-vanh-dai']).toEqual({
      visible: true,
      opacity: 1,
    });

    // The slider writes the opacity on every movement.
    await page.getByRole('slider', { name: `Độ đậm lớp ${TITLES.wards}` }).fill('0.3');
    await expect
      .poll(() => page.evaluate(() => JSON.parse(localStorage.getItem('ordavia.layers')!)['dia-gioi-xa'].opacity))
      .toBe(0.3);

    // Details: legal facts, and "Xem toàn lớp" once the data are loaded.
    await row(page, 'dia-gioi-xa').locator('.ly-title').click();
    expect(await row(page, 'dia-gioi-xa').locator('.ly-title').getAttribute('aria-expanded')).toBe('true');
    const details = row(page, 'dia-gioi-xa').locator('.ly-details');
    expect(await details.textContent()).toContain('1656/NQ-UBTVQH15 (16/06/2025) — Sắp xếp các đơn vị hành chính cấp xã');
    await details.getByRole('button', { name: 'Xem toàn lớp' }).click();
    await expect
      .poll(() => page.evaluate(() => window.__ordaviaE2E!.map.getZoom()), { timeout: 5000 })
      .toBeLessThanOrEqual(15);
  });

  it('shows "Lỗi tải" for a failed load and loads again after off and on', async () => {
    const page = await open();
    let fail = true;
    server.routes.push((_req, res, path) => {
      if (!fail || path !== '/data/ref/landmarks.geojson') return false;
      res.writeHead(500).end();
      return true;
    });
    try {
      await load(page);
      await tab(page, 'Lớp');
      const mark = server.requests.length;
      const landmarks = layerSwitch(page, TITLES.landmarks);
      await landmarks.click();
      await row(page, 'ref-dia-danh').getByText('Lỗi tải').waitFor();
      fail = false;
      await landmarks.click();
      await landmarks.click();
      await expect.poll(() => row(page, 'ref-dia-danh').getByText('Lỗi tải').count()).toBe(0);
      expect(refRequests(mark)).toEqual(['/data/ref/landmarks.geojson', '/data/ref/landmarks.geojson']);
      await overlayDrawn(page, 'ref-dia-danh');
    } finally {
      server.routes.pop();
    }
  });
});

/** Stores user layers in the object database the way the application keeps them. */
async function storeUserLayers(page: Page, layers: unknown[]) {
  await page.evaluate(
    (list) =>
      new Promise<void>((done, fail) => {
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
}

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

describe('user layers in the panels', () => {
  it('lowers the callout count per target and lists imported data at a point', async () => {
    const page = await open();
    await load(page);
    await tab(page, 'Lớp');
    const callout = page.locator('.ly-callout');
    expect(await callout.textContent()).toContain('10 lớp quy hoạch chưa có dữ liệu hình học.');
    expect(await page.locator('.ly-group').last().textContent()).toContain('Chưa có. Vào mục Dữ liệu để nhập GeoJSON.');

    // Two layers for qh-chung, one for a transport layer, one attached to none.
    const at: [number, number] = [105.8, 21.0];
    const props: Record<string, unknown> = { _layer: 'ẩn', long: 'x'.repeat(200) };
    for (let i = 0; i < 20; i++) props[`k${i}`] = i;
    await storeUserLayers(page, [
      userLayer('a1', 'Lô A1', 'qh-chung', [{ type: 'Feature', id: 0, properties: props, geometry: square(...at, 0.01) }]),
      userLayer('a2', 'Lô A2', 'qh-chung', []),
      userLayer('b1', 'Tuyến B', 'metro-quy-hoach', []),
      userLayer('c1', 'Tự do', null, []),
    ]);
    await page.reload();
    await tab(page, 'Lớp');
    await expect.poll(() => callout.textContent()).toContain('8 lớp quy hoạch chưa có dữ liệu hình học.');
    const chung = row(page, 'qh-chung');
    expect(await chung.textContent()).toContain('2 lớp tự nhập');
    expect(await chung.textContent()).not.toContain('Chưa có dữ liệu hình học');
    expect(await chung.getByRole('button', { name: 'Nhập' }).count()).toBe(1);
    expect(await page.locator('.ly-row[data-user-layer]').count()).toBe(4);

    // "Nhập" hands the target to the import tab.
    await row(page, 'qh-phan-khu').getByRole('button', { name: 'Nhập' }).click();
    expect(await page.evaluate(() => sessionStorage.getItem('ordavia.importTarget'))).toBe('qh-phan-khu');
    expect(await page.getByRole('tab', { name: 'Dữ liệu' }).getAttribute('aria-selected')).toBe('true');

    // The imported polygon at a point: listed, its properties cut and limited,
    // and the planning layer it stands for marked.
    await overlayDrawn(page, 'dia-gioi-xa');
    await clickMapAt(page, at, 13);
    const info = page.locator('.ly-info');
    await info.getByRole('heading', { name: 'Dữ liệu tự nhập tại điểm này' }).waitFor();
    const hit = info.locator('.ly-hit').first();
    expect(await hit.locator('.ly-hit-meta').textContent()).toBe('Lô A1 → Quy hoạch chung xây dựng Thủ đô · 123/QĐ-UBND');
    const values = await hit.locator('.ly-props dd').allTextContents();
    expect(values).toHaveLength(14);
    expect(values[0]).toBe('x'.repeat(137) + '…');
    expect(await hit.locator('.ly-props').textContent()).not.toContain('ẩn');
    expect(await info.locator('.ly-plan-list li[data-layer="qh-chung"]').textContent()).toContain('Có dữ liệu tự nhập');
    expect(await info.locator('.ly-plan-list li[data-layer="qh-chi-tiet"]').textContent()).toContain('Chưa có dữ liệu');
  });
});

describe('point information', () => {
  it('names the ward with the ward layer hidden, says when outside, and copies the coordinates', async () => {
    const page = await open();
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    await load(page, { 'ordavia.layers': JSON.stringify({ 'dia-gioi-xa': { visible: false, opacity: 0.55 } }) });
    await tab(page, 'Thông tin');
    expect(await page.locator('.ly-empty').textContent()).toContain('Chạm hoặc bấm vào một vị trí trên bản đồ');
    await overlayDrawn(page, 'ref-metro');
    const mark = server.requests.length;

    const wards = readRef('wards.geojson');
    const inside: [number, number] = [105.8525, 21.0287];
    const coords = await clickMapAt(page, inside, 14);
    const [lat, lng] = coords.split(', ').map(Number);
    const expected = wardAt([lng, lat], wards);
    expect(expected).toBeTruthy();
    await expect.poll(() => page.locator('.ly-ward').textContent()).toBe(`Thuộc ${expected} (ranh giới tham khảo)`);
    expect(refRequests(mark)).toEqual(['/data/ref/wards.geojson']);
    // The ward layer's own hits are not listed as features.
    expect(await page.locator('.ly-hit').count()).toBe(0);

    await page.locator('.ly-copy').click();
    await page.getByText('Đã sao chép tọa độ.').waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(coords);
    expect(coords).toMatch(/^21\.\d{6}, 105\.\d{6}$/);

    // Beyond the city edge, still inside the map's panning limits.
    await clickMapAt(page, [104.6, 20.2], 10);
    await expect.poll(() => page.locator('.ly-ward').textContent()).toBe('Ngoài ranh giới phường/xã trong dữ liệu');
  });

  it('lists a clicked metro feature under "Đối tượng hiện trạng" with its source', async () => {
    const page = await open();
    await load(page);
    await overlayDrawn(page, 'ref-metro');
    const metro = readRef('metro.geojson');
    const line = metro.features.find((f) => f.geometry?.type === 'LineString')!;
    const coords = (line.geometry as unknown as { coordinates: number[][] }).coordinates;
    const vertex = coords[Math.floor(coords.length / 2)] as [number, number];
    await clickMapAt(page, vertex, 16);
    const info = page.locator('.ly-info');
    await info.getByRole('heading', { name: 'Đối tượng hiện trạng' }).waitFor();
    const hit = info.locator('.ly-hit[data-overlay="ref-metro"]').first();
    expect(await hit.locator('.ly-hit-meta').textContent()).toBe(`${TITLES.metro} · Nguồn: OpenStreetMap (qua Overpass API)`);
    expect(await hit.textContent()).toContain('Hiện trạng');
    expect(await hit.locator('.ly-props').textContent()).toContain('Mã OSM');
    expect(await info.locator('.ly-plan-list li').count()).toBe(7);
  });
});
