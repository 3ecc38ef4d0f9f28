// A planning file in VN-2000 metres on the built web edition in Chromium:
// offered for conversion instead of refused, converted, drawn over its ward,
// stored with the conversion in its source note, and exported back to the
// grid it came in.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, BrowserContext, Download } from 'playwright-core';
import { DIST, startServer, type StaticServer } from '../e2e/server';
import { launchBrowser } from '../e2e/browser';
import { storedLayers } from '../e2e/storedLayers';
import { haversineMeters } from '../map/geometry';
import { wardAt } from '../layers/pointInfo';
import type { FeatureCollection } from './geojson';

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

// A square of about 200 m by the lake and one line inside it. The WGS 84
// positions, and their VN-2000 / TM-3 105°00′ metres as PROJ's cs2cs gives them
// (EPSG:4326 → EPSG:5897), to the millimetre.
const WGS84 = [
  [105.851, 21.027],
  [105.853, 21.027],
  [105.853, 21.029],
  [105.851, 21.029],
  [105.8515, 21.0285],
  [105.8525, 21.0275],
];
const METRES = [
  [588260.194, 2326177.463],
  [588468.093, 2326178.572],
  [588466.91, 2326400.002],
  [588259.014, 2326398.893],
  [588311.283, 2326343.812],
  [588415.823, 2326233.652],
];
const ring = (points: number[][]) => [points[0], points[1], points[2], points[3], points[0]];

const PLAN = {
  type: 'FeatureCollection',
  features: [
    { type: 'Feature', properties: { ten: 'Lô CX-01', ky_hieu: 'CX' }, geometry: { type: 'Polygon', coordinates: [ring(METRES)] } },
    { type: 'Feature', properties: { ten: 'Đường nội bộ' }, geometry: { type: 'LineString', coordinates: [METRES[4], METRES[5]] } },
  ],
};

const GRID_LABEL = 'VN-2000 / TM-3 105°00′';
const WARD = 'Phường Hoàn Kiếm';

// The desktop host's page policy (its local parts): no eval, so the projection
// library must run without it.
const PAGE_POLICY =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' blob: data:";

const poll = <T>(fn: () => Promise<T> | T) => expect.poll(fn, { timeout: 60_000 });

function fileOf(name: string, value: unknown) {
  return { name, mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(value)) };
}

async function readDownload(download: Download): Promise<unknown> {
  return JSON.parse(readFileSync((await download.path())!, 'utf8'));
}

/** Every position of a geometry, in order. */
function positions(g: { coordinates?: unknown }): number[][] {
  const out: number[][] = [];
  const walk = (c: unknown) => {
    if (Array.isArray(c) && typeof c[0] === 'number') out.push(c as number[]);
    else if (Array.isArray(c)) c.forEach(walk);
  };
  walk(g.coordinates);
  return out;
}

describe('a VN-2000 planning file', { timeout: 240_000 }, () => {
  it('is offered for conversion, converted over its ward, stored with its note and exported back to its grid', async () => {
    context = await browser.newContext({ viewport: { width: 1280, height: 820 }, acceptDownloads: true });
    context.setDefaultTimeout(90_000);
    await context.addInitScript(() => {
      localStorage.setItem('ordavia.settings', JSON.stringify({ basemap: 'osm', acceptedTerms: '2026-10-28' }));
    });
    await context.addInitScript(() => {
      const seen: string[] = [];
      (window as unknown as { __policyViolations: string[] }).__policyViolations = seen;
      // Only scripts matter here; the map's online tiles are outside this local policy.
      document.addEventListener('securitypolicyviolation', (e) => {
        if (/^(script|worker)-src/.test(e.violatedDirective)) seen.push(e.violatedDirective + ' ' + e.blockedURI);
      });
    });
    await context.route(
      (url) => !url.href.startsWith(server.url),
      (route) => route.abort(),
    );
    await context.route(server.url + '/', async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(), 'content-security-policy': PAGE_POLICY } });
    });
    const page = await context.newPage();
    await page.goto(server.url + '/', { waitUntil: 'domcontentloaded' });
    await page.waitForSelector('.frame');
    await page.getByRole('tab', { name: 'Dữ liệu' }).click();
    await page.waitForSelector('.ud-drop');

    // The offer: the city's grid first, landing in the right ward, with statistics.
    await page.locator('.ud-picker').setInputFiles(fileOf('cx-01.geojson', PLAN));
    await page.locator('.ud-grid').waitFor();
    expect(await page.locator('.ud-error').count()).toBe(0);
    const first = page.locator('.ud-grid-option').first();
    expect(await first.getAttribute('data-grid')).toBe('vn2000-tm3-10500');
    expect(await first.locator('.ud-grid-name').textContent()).toBe(GRID_LABEL);
    expect(await first.locator('.ud-grid-place').textContent()).toMatch(new RegExp('^' + WARD + ' · 21\\.0280\\d\\d, 105\\.8520\\d\\d$'));
    expect(await first.locator('.ud-grid-stats').textContent()).toMatch(/^2 đối tượng · 4,6 ha · 0,1\d km$/);
    expect(await first.locator('input').isChecked()).toBe(true);
    const grids = await page.locator('.ud-grid-option').evaluateAll((els) => els.map((e) => e.getAttribute('data-grid')));
    expect(grids).toContain('vn2000-utm48n');
    // The other options' statistics follow.
    await poll(() => page.locator('.ud-grid-stats[aria-busy="true"]').count()).toBe(0);
    for (const line of await page.locator('.ud-grid-stats').allTextContents()) expect(line).toMatch(/^2 đối tượng · 4,6 ha · /);
    expect(await storedLayers(page)).toEqual([]);

    await page.getByRole('button', { name: 'Chuyển sang WGS84' }).click();
    await page.waitForSelector('.ud-form');
    expect(await page.locator('.ud-grid').count()).toBe(0);
    expect(await page.locator('.ud-grid-note').textContent()).toBe(`Đã chuyển từ ${GRID_LABEL} sang WGS84.`);
    expect(await page.getByLabel('Tên lớp').inputValue()).toBe('cx-01');
    // Nothing is kept before the user confirms.
    expect(await storedLayers(page)).toEqual([]);

    await page.getByLabel('Nguồn dữ liệu (bắt buộc)').fill('Sở QH-KT, 12/2026');
    await page.getByLabel(/Tôi có quyền sử dụng dữ liệu này/).check();
    await page.getByRole('button', { name: 'Thêm vào bản đồ' }).click();
    await poll(async () => (await storedLayers(page)).length).toBe(1);
    const [layer] = await storedLayers(page);
    expect(layer.sourceNote).toBe(`Sở QH-KT, 12/2026 · Chuyển từ ${GRID_LABEL}`);
    expect(layer.sourceGrid).toBe('vn2000-tm3-10500');
    const stored = layer.data.features.flatMap((f) => positions(f.geometry as { coordinates: unknown }));
    const expected = [...ring(WGS84), WGS84[4], WGS84[5]];
    expect(stored).toHaveLength(expected.length);
    stored.forEach((p, i) => expect(haversineMeters(p, expected[i])).toBeLessThan(0.05));

    // Drawn, and the map moved over the ward the file belongs to.
    await poll(() => page.evaluate((src) => !!window.__ordaviaE2E?.map.getSource(src), `ov-user-${layer.id}`)).toBe(true);
    const wards = JSON.parse(readFileSync(join(DIST, 'data/ref/wards.geojson'), 'utf8')) as FeatureCollection;
    await poll(async () => wardAt(await page.evaluate(() => window.__ordaviaE2E!.map.getCenter().toArray()), wards)).toBe(WARD);

    // Export back to the grid it came in, matching the input within a centimetre.
    await page.getByRole('tab', { name: 'Lớp' }).click();
    const row = page.locator(`[data-user-layer="${layer.id}"]`);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      row.getByRole('button', { name: 'Xuất ' + GRID_LABEL, exact: true }).click(),
    ]);
    expect(download.suggestedFilename()).toBe('cx-01-vn2000-tm3-10500.geojson');
    const back = (await readDownload(download)) as {
      crs: unknown;
      features: { properties: unknown; geometry: { coordinates: unknown } }[];
      metadata: { source: string };
    };
    expect(back.crs).toEqual({ type: 'name', properties: { name: 'urn:ogc:def:crs:EPSG::5897' } });
    expect(back.metadata.source).toBe(layer.sourceNote);
    expect(back.features.map((f) => f.properties)).toEqual(PLAN.features.map((f) => f.properties));
    const input = PLAN.features.flatMap((f) => positions(f.geometry));
    const output = back.features.flatMap((f) => positions(f.geometry));
    expect(output).toHaveLength(input.length);
    output.forEach((p, i) => expect(Math.hypot(p[0] - input[i][0], p[1] - input[i][1])).toBeLessThan(0.01));
    // The plain export is still there, in WGS 84.
    const [plain] = await Promise.all([page.waitForEvent('download'), row.getByRole('button', { name: 'Xuất', exact: true }).click()]);
    expect(((await readDownload(plain)) as { crs?: unknown }).crs).toBeUndefined();

    // The exported file names its grid: taken by itself, and said so.
    await page.getByRole('tab', { name: 'Dữ liệu' }).click();
    await page.locator('.ud-picker').setInputFiles(fileOf('cx-01-back.geojson', back));
    await page.locator('.ud-grid').waitFor();
    expect(await page.locator('.ud-grid-lead').textContent()).toContain(`Tệp khai báo hệ tọa độ ${GRID_LABEL} (EPSG:5897)`);
    expect(await page.locator('.ud-grid-option').count()).toBe(1);
    // Declined: the file's own refusal is shown.
    await page.getByRole('button', { name: 'Bỏ qua' }).click();
    expect(await page.locator('.ud-error-text').textContent()).toBe(
      'Hệ tọa độ urn:ogc:def:crs:EPSG::5897 chưa được hỗ trợ. Hãy chuyển sang WGS84 (EPSG:4326) trước khi nhập.',
    );
    expect(await page.locator('.ud-form').count()).toBe(0);
    expect(await storedLayers(page)).toHaveLength(1);
    expect(await page.evaluate(() => (window as unknown as { __policyViolations: string[] }).__policyViolations)).toEqual([]);
  });
});
