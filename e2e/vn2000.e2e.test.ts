// VN-2000 where people meet it, on the built web edition in Chromium: a
// certificate's coordinate typed in the search box pins the right ward; a
// parcel's corner table gives its edges and area, is added and then found at a
// clicked point with the planning layers; the point's grid position is shown;
// the measuring tool measures on the ellipsoid and selects nothing.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { DIST, startServer, type StaticServer } from './server';
import { launchBrowser } from './browser';
import { storedLayers } from './storedLayers';
import { haversineMeters } from '../map/geometry';
import { areaLabel, geodesicArea, geodesicLength, lengthLabel } from '../map/measure';
import { wardAt } from '../layers/pointInfo';
import type { FeatureCollection } from '../userdata/geojson';
import { areaText, parseParcel, planeArea } from '../userdata/parcel';
import { cs2cs } from '../userdata/testing/cs2cs';

let server: StaticServer;
let browser: Browser;
let context: BrowserContext;

beforeAll(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

afterAll(async () => {
  await context?.close();
  await browser?.close();
  await server?.close();
});

const WARD = 'Phường Hoàn Kiếm';
const GRID = 'VN-2000 / TM-3 105°00′';
/** A point by the lake and its TM-3 105°00′ position as PROJ gives it (EPSG:4326 → EPSG:5897). */
const POINT: [number, number] = [105.8515, 21.0285];
/** A parcel of about 200 m by 220 m around it, as a certificate lists it: X (northing), Y (easting). */
const CORNERS: [number, number][] = [
  [2326177.46, 588260.19],
  [2326178.57, 588468.09],
  [2326400.0, 588466.91],
  [2326398.89, 588259.01],
];
const TABLE = ['STT\tX (m)\tY (m)', ...CORNERS.map(([x, y], i) => `${i + 1}\t${String(x).replace('.', ',')}\t${String(y).replace('.', ',')}`)].join('\n');

const poll = <T>(fn: () => Promise<T> | T) => expect.poll(fn, { timeout: 60_000 });

/** Titles and source notes of the stored user layers; [] when none. */
const storedTitles = async (page: Page) => (await storedLayers(page)).map(({ title, sourceNote }) => ({ title, sourceNote }));

/** The page point of a position on the map (after moving the camera there at once). */
async function screenPoint(page: Page, lngLat: [number, number]): Promise<{ x: number; y: number }> {
  return page.evaluate((center) => {
    const map = window.__ordaviaE2E!.map;
    const p = map.project(center);
    const box = map.getCanvas().getBoundingClientRect();
    return { x: box.left + p.x, y: box.top + p.y };
  }, lngLat);
}

/** The position under a page point. */
const positionAt = (page: Page, point: { x: number; y: number }) =>
  page.evaluate((pt) => {
    const map = window.__ordaviaE2E!.map;
    const box = map.getCanvas().getBoundingClientRect();
    return map.unproject([pt.x - box.left, pt.y - box.top]).toArray() as [number, number];
  }, point);

describe('VN-2000 coordinates', { timeout: 240_000 }, () => {
  it('are found in the search box, entered as a parcel, shown at a clicked point and measured', async () => {
    context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    context.setDefaultTimeout(90_000);
    await context.addInitScript(() => {
      localStorage.setItem('ordavia.settings', JSON.stringify({ basemap: 'osm', acceptedTerms: '2026-10-28', motion: false }));
    });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    await context.route(
      (url) => !url.href.startsWith(server.url),
      (route) => route.abort(),
    );
    const page = await context.newPage();
    await page.goto(server.url + '/', { waitUntil: 'domcontentloaded' });
    await page.waitForSelector('.frame');
    const wards = JSON.parse(readFileSync(join(DIST, 'data/ref/wards.geojson'), 'utf8')) as FeatureCollection;

    // A certificate's coordinate: two readings, the cadastral grid first; the pin over the right ward.
    const [[easting, northing]] = cs2cs('EPSG:4326', 'EPSG:5897', [[POINT[1], POINT[0]]]);
    const typed = `X: ${northing.toFixed(2).replace('.', ',')} Y: ${easting.toFixed(2).replace('.', ',')}`;
    await page.getByLabel('Tìm kiếm địa chỉ').fill(typed);
    await poll(() => page.locator('.search-row').count()).toBe(2);
    expect(await page.locator('.search-parse').textContent()).toMatch(
      /^Hiểu là: tọa độ VN-2000 \(TM-3 105°00′\): X = 2\.326\.\d{3},\d\d m · Y = 588\.\d{3},\d\d m$/,
    );
    expect(await page.locator('.search-row-subtitle').allTextContents()).toEqual(['Tọa độ VN-2000 · TM-3 105°00′', 'Tọa độ VN-2000 · UTM 48N']);
    expect(await page.locator('.search-row-title').first().textContent()).toBe('21.028500, 105.851500');
    await page.locator('.search-row').first().click();
    await poll(() =>
      page.evaluate(() => {
        const marker = window.__ordaviaE2E!.view.marker?.marker;
        return marker ? (marker.getLngLat().toArray() as [number, number]) : null;
      }),
    ).not.toBeNull();
    const pin = await page.evaluate(() => window.__ordaviaE2E!.view.marker!.marker.getLngLat().toArray() as [number, number]);
    expect(haversineMeters(pin, POINT)).toBeLessThan(0.05);
    expect(wardAt(pin, wards)).toBe(WARD);
    expect(await page.locator('.search-online').count()).toBe(0);

    // A parcel from its corner table: corners, edges and the plane area at once, nothing stored yet.
    await page.getByRole('tab', { name: 'Dữ liệu' }).click();
    await page.getByRole('button', { name: 'Nhập tọa độ thửa đất' }).click();
    await page.getByLabel('Tọa độ các đỉnh (VN-2000)').fill(TABLE);
    const area = planeArea(CORNERS.map(([x, y]) => ({ x, y })));
    await poll(() => page.getByTestId('parcel-area').textContent()).toBe(areaText(area));
    expect(await page.locator('.ud-parcel-table tbody tr').count()).toBe(4);
    expect(await page.locator('.ud-parcel-table tbody tr').first().locator('td').last().textContent()).toMatch(/^1–2: 207,9\d? m$/);
    expect(await page.locator('.ud-parcel-problems').count()).toBe(0);
    await poll(() => page.evaluate(() => window.__ordaviaE2E!.view.overlays.has('parcel-draft'))).toBe(true);
    expect(await storedTitles(page)).toEqual([]);
    // The table back in the grid, as the field reads it again.
    await page.getByRole('button', { name: 'Sao chép danh sách tọa độ' }).click();
    await poll(async () => parseParcel(await page.evaluate(() => navigator.clipboard.readText())).corners.map((c) => [c.x, c.y])).toEqual(CORNERS);

    // A bad line is named with its number and the parcel waits for it.
    await page.getByLabel('Tọa độ các đỉnh (VN-2000)').fill(TABLE + '\n5\t2326400,0o\t588466,91');
    await poll(() => page.locator('.ud-parcel-problems').textContent()).toBe('Dòng 6: không đọc được “2326400,0o” thành số.');
    await poll(() => page.locator('.ud-form').count()).toBe(0);
    await page.getByLabel('Tọa độ các đỉnh (VN-2000)').fill(TABLE);

    // Declared like a file and added.
    await page.locator('.ud-form').waitFor();
    await page.getByLabel('Tên lớp').fill('Thửa 12');
    await page.getByLabel('Lớp trong danh mục mà dữ liệu này thể hiện').selectOption('qh-chung');
    await page.getByLabel('Nguồn dữ liệu (bắt buộc)').fill('Giấy chứng nhận số AB 123456');
    await page.getByLabel(/Tôi có quyền sử dụng dữ liệu này/).check();
    await page.getByRole('button', { name: 'Thêm vào bản đồ' }).click();
    await poll(() => storedTitles(page)).toEqual([{ title: 'Thửa 12', sourceNote: `Giấy chứng nhận số AB 123456 · Chuyển từ ${GRID}` }]);
    await poll(() => page.evaluate(() => window.__ordaviaE2E!.view.overlays.has('parcel-draft'))).toBe(false);
    expect(await page.locator('.ud-parcel').count()).toBe(0);

    // A click inside: the parcel with its planning layer, and the point in the grid.
    await page.evaluate((center) => window.__ordaviaE2E!.map.jumpTo({ center, zoom: 16 }), POINT);
    const inside = await screenPoint(page, POINT);
    await page.mouse.click(inside.x, inside.y);
    await page.locator('.ly-info').waitFor();
    await poll(() => page.locator('.ly-hit strong').first().textContent()).toBe('Thửa 12');
    expect(await page.locator('li[data-layer="qh-chung"]').textContent()).toContain('Có dữ liệu tự nhập');
    await poll(() => page.locator('.ly-grid-text').count()).toBe(1);
    const gridLine = (await page.locator('.ly-grid-text').textContent()) ?? '';
    const m = /^VN-2000 \(TM-3 105°00′\): X = ([\d.]+,\d\d) m · Y = ([\d.]+,\d\d) m$/.exec(gridLine);
    expect(m, gridLine).not.toBeNull();
    const shown = (await page.locator('.ly-coords').textContent())!.split(', ').map(Number);
    const [[e2, n2]] = cs2cs('EPSG:4326', 'EPSG:5897', [[shown[0], shown[1]]]);
    const read = (t: string) => Number(t.replace(/\./g, '').replace(',', '.'));
    // The line's point is the click's; the coordinate line rounds it to 6 decimals (about 0,1 m).
    expect(Math.hypot(read(m![1]) - n2, read(m![2]) - e2)).toBeLessThan(0.2);
    await page.getByRole('button', { name: 'Sao chép vị trí VN-2000' }).click();
    await poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe(gridLine);

    // The measuring tool: a line, then closed to an area; clicks select nothing; Escape ends it.
    const coords = await page.locator('.ly-coords').textContent();
    await page.getByRole('button', { name: 'Đo khoảng cách và diện tích' }).click();
    const tool = page.getByRole('region', { name: 'Đo khoảng cách và diện tích' });
    await tool.waitFor();
    const centre = await screenPoint(page, POINT);
    const clicks = [
      { x: centre.x - 150, y: centre.y - 100 },
      { x: centre.x + 160, y: centre.y - 90 },
      { x: centre.x + 40, y: centre.y + 140 },
    ];
    const points: [number, number][] = [];
    for (const c of clicks) {
      points.push(await positionAt(page, c));
      await page.mouse.click(c.x, c.y);
    }
    await poll(() => tool.locator('[data-measure="length"]').textContent()).toBe(lengthLabel(geodesicLength(points)));
    // A new basemap style keeps the drawing.
    await page.evaluate(() => {
      const view = window.__ordaviaE2E!.view;
      view.forgetBasemap();
      view.setBasemap('osm', false, null);
    });
    await poll(() => page.evaluate(() => !!window.__ordaviaE2E!.map.getLayer('ov-measure-tool-point'))).toBe(true);
    await page.mouse.click(clicks[0].x, clicks[0].y);
    await poll(() => tool.locator('[data-measure="area"]').textContent()).toBe(areaLabel(geodesicArea(points).area));
    expect(await page.locator('.ly-coords').textContent()).toBe(coords);
    await tool.getByRole('button', { name: 'Tọa độ VN-2000' }).click();
    await poll(() => tool.locator('.ordavia-measure-points li').allTextContents()).toHaveLength(3);
    await poll(async () => (await tool.locator('.ordavia-measure-points li').allTextContents()).every((t) => t.startsWith('VN-2000 (TM-3 105°00′): X = 2.326.'))).toBe(true);
    await page.keyboard.press('Escape');
    await poll(() => tool.isVisible()).toBe(false);
    expect(await page.evaluate(() => !!window.__ordaviaE2E!.map.getSource('ov-measure-tool'))).toBe(false);
    // Clicks select again; nothing of the measurement was stored.
    await page.mouse.click(clicks[1].x, clicks[1].y);
    await poll(() => page.locator('.ly-coords').textContent()).not.toBe(coords);
    expect((await storedTitles(page)).map((l) => l.title)).toEqual(['Thửa 12']);
  });
});
