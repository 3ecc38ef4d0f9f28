// A planning office's Shapefile on the built web edition in Chromium: zipped,
// in VN-2000 metres with its .prj, attributes in TCVN3 (ABC) with no .cpg.
// It is previewed with its names right (and wrong under another encoding
// until switched back), converted by its .prj, added, found by its name in
// the search tab and exported back as a Shapefile in its grid that GDAL reads.
// A broken zip is refused with a sentence and nothing is stored. A CSV in
// VN-2000 metres that states no grid is offered the grids where it was read,
// converted by the one chosen, and keeps that conversion when its encoding is
// switched. A zip of two Shapefiles taken whole adds each as a layer of
// its own.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { unzipSync } from 'fflate';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { startServer, type StaticServer } from '../e2e/server';
import { haversineMeters, type Position } from '../map/geometry';
import { launchBrowser } from '../e2e/browser';
import { storedLayers } from '../e2e/storedLayers';
import { FixtureDir, NAMES, distinctPositions, iconv, sourceFeatures } from './formats/fixtures';

let server: StaticServer;
let browser: Browser;
let context: BrowserContext;
const dir = new FixtureDir();

beforeAll(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

afterAll(async () => {
  await context?.close();
  await browser?.close();
  await server?.close();
  dir.remove();
});

const AREAS = sourceFeatures().slice(0, 3);
const POINTS = sourceFeatures().slice(4);
const GRID_LABEL = 'VN-2000 / TM-3 105°00′';
const poll = <T>(fn: () => Promise<T> | T) => expect.poll(fn, { timeout: 60_000 });

const storedCount = async (page: Page) => (await storedLayers(page)).length;

/** Adds the previewed file with this source note; the one layer stored then. */
async function addLayer(page: Page, note: string) {
  await page.getByLabel('Nguồn dữ liệu (bắt buộc)').fill(note);
  await page.getByLabel(/Tôi có quyền sử dụng dữ liệu này/).check();
  await page.getByRole('button', { name: 'Thêm vào bản đồ' }).click();
  await poll(() => storedCount(page)).toBe(1);
  return (await storedLayers(page))[0];
}

interface GdalFeature {
  properties: Record<string, unknown>;
  geometry: { type: string; coordinates: unknown } | null;
}

function gdalRead(path: string, args: string[] = []): GdalFeature[] {
  const out = execFileSync('ogr2ogr', ['-f', 'GeoJSON', ...args, '/vsistdout/', path], { maxBuffer: 64 << 20 });
  return (JSON.parse(out.toString('utf8')) as { features: GdalFeature[] }).features;
}

/** A page of the web edition on the import tab, with no network beyond the local server. */
async function importTab(): Promise<Page> {
  await context?.close();
  context = await browser.newContext({ viewport: { width: 1280, height: 820 }, acceptDownloads: true });
  context.setDefaultTimeout(90_000);
  await context.addInitScript(() => {
    localStorage.setItem('ordavia.settings', JSON.stringify({ basemap: 'osm', acceptedTerms: '2026-10-28' }));
  });
  await context.route(
    (url) => !url.href.startsWith(server.url),
    (route) => route.abort(),
  );
  const page = await context.newPage();
  await page.goto(server.url + '/', { waitUntil: 'domcontentloaded' });
  await page.waitForSelector('.frame');
  await page.getByRole('tab', { name: 'Dữ liệu' }).click();
  await page.waitForSelector('.ud-drop');
  return page;
}

describe('a zipped VN-2000 Shapefile in TCVN3', { timeout: 240_000 }, () => {
  it('is previewed with its names, added, found by name, and exported back as a Shapefile GDAL reads', async () => {
    dir.shapefile('office', 'qh_ba_dinh', AREAS, 'TCVN5712-1', { srs: 5897, keepCpg: false });
    const zip = dir.zip(dir.shapefileParts('office'));

    const page = await importTab();

    // A zip without a Shapefile: a sentence, nothing stored.
    await page.locator('.ud-picker').setInputFiles({ name: 'trong.zip', mimeType: 'application/zip', buffer: Buffer.from(dir.zip([{ name: 'doc.txt', bytes: new Uint8Array([0x41]) }])) });
    await poll(() => page.locator('.ud-error-text').textContent()).toBe('Tệp nén không chứa Shapefile nào (không có tệp .shp).');
    expect(await storedCount(page)).toBe(0);

    await page.locator('.ud-picker').setInputFiles({ name: 'quy-hoach-ba-dinh.zip', mimeType: 'application/zip', buffer: Buffer.from(zip) });
    await page.waitForSelector('.ud-form');
    expect(await page.locator('.ud-error').count()).toBe(0);
    const names = page.locator('.ud-source-names');
    const expectedNames = 'Tên đọc được: ' + NAMES.slice(0, 3).map((n) => n[0]).join(' · ');
    expect(await names.textContent()).toBe(expectedNames);
    const encoding = page.getByLabel('Bảng mã tiếng Việt');
    expect(await encoding.inputValue()).toBe('tcvn3');
    expect(await page.locator('.ud-grid-note').textContent()).toBe(`Đã chuyển từ ${GRID_LABEL} sang WGS84.`);
    expect(await page.locator('.ud-source').textContent()).toContain(`Hệ tọa độ ${GRID_LABEL} (theo tệp .prj)`);
    expect(await page.locator('.ud-stat-value').first().textContent()).toBe('3');
    expect(await page.getByLabel('Tên lớp').inputValue()).toBe('quy-hoach-ba-dinh');

    // Another encoding reads the names wrongly; switching back mends them.
    await encoding.selectOption('viscii');
    await poll(() => names.textContent()).not.toBe(expectedNames);
    expect(await names.textContent()).not.toContain('Hà Nội');
    await page.getByLabel('Bảng mã tiếng Việt').selectOption('tcvn3');
    await poll(() => names.textContent()).toBe(expectedNames);
    expect(await storedCount(page)).toBe(0);

    const layer = await addLayer(page, 'Phòng QLĐT, 01/2027');
    expect(layer.sourceGrid).toBe('vn2000-tm3-10500');
    expect(layer.sourceNote).toBe(`Phòng QLĐT, 01/2027 · Chuyển từ ${GRID_LABEL}`);
    expect(layer.data.features.map((f) => f.properties.ten)).toEqual(AREAS.map((a) => a.properties.ten));

    // Found by its name in the search tab.
    await page.getByRole('tab', { name: 'Tìm kiếm' }).click();
    await page.getByRole('searchbox', { name: 'Tìm kiếm địa chỉ' }).fill('Quận Ba Đình');
    await poll(() => page.locator('.search-row-title').allTextContents()).toContain('Quận Ba Đình');

    // Exported back as a Shapefile in its grid.
    await page.getByRole('tab', { name: 'Lớp' }).click();
    const row = page.locator('[data-user-layer]').first();
    const [download] = await Promise.all([page.waitForEvent('download'), row.getByRole('button', { name: 'Shapefile', exact: true }).click()]);
    expect(download.suggestedFilename()).toBe('quy-hoach-ba-dinh-vn2000-tm3-10500.zip');
    const out = dir.path('exported');
    mkdirSync(out);
    const entries = unzipSync(new Uint8Array(readFileSync((await download.path())!)));
    for (const [name, bytes] of Object.entries(entries)) writeFileSync(join(out, name), bytes);
    const base = 'quy-hoach-ba-dinh-vn2000-tm3-10500';
    expect(Object.keys(entries).sort()).toEqual(['cpg', 'dbf', 'prj', 'shp', 'shx'].map((e) => `${base}.${e}`));
    expect(execFileSync('gdalsrsinfo', ['-e', join(out, base + '.prj')]).toString()).toContain('EPSG:5897');
    const back = gdalRead(join(out, base + '.shp'));
    const original = gdalRead(dir.path('office/qh_ba_dinh.shp'));
    expect(back.length).toBe(AREAS.length);
    AREAS.forEach((source, i) => {
      const f = back.find((b) => b.properties.ten === source.properties.ten)!;
      expect(f, source.properties.ten).toBeDefined();
      expect(f.properties).toMatchObject(source.properties);
      // Metres in the grid, within 5 cm of the office's file (its records are in the source's order).
      const ours = distinctPositions(f.geometry);
      const theirs = distinctPositions(original[i].geometry);
      expect(ours.length).toBe(theirs.length);
      ours.forEach((p, k) => expect(Math.hypot(p[0] - theirs[k][0], p[1] - theirs[k][1])).toBeLessThan(0.05));
    });
  });
});

describe('a CSV in VN-2000 metres that states no grid', { timeout: 240_000 }, () => {
  it('is offered the grids, converted by the one chosen, and stays converted when its encoding is switched', async () => {
    dir.ogr2ogr(['-f', 'CSV', '-lco', 'GEOMETRY=AS_XY', '-s_srs', 'EPSG:4326', '-t_srs', 'EPSG:5897', dir.path('moc.csv'), dir.writeGeoJson('moc.geojson', POINTS)]);
    const csv = iconv(readFileSync(dir.path('moc.csv'), 'utf8'), 'TCVN5712-1');
    const page = await importTab();

    await page.locator('.ud-picker').setInputFiles({ name: 'moc-gioi.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    await page.locator('.ud-grid').waitFor();
    expect(await page.locator('.ud-error').count()).toBe(0);
    const first = page.locator('.ud-grid-option').first();
    expect(await first.getAttribute('data-grid')).toBe('vn2000-tm3-10500');
    expect(await first.locator('.ud-grid-stats').textContent()).toMatch(/^2 đối tượng/);
    await page.getByRole('button', { name: 'Chuyển sang WGS84' }).click();
    await page.waitForSelector('.ud-form');

    const names = page.locator('.ud-source-names');
    const expectedNames = 'Tên đọc được: ' + NAMES.slice(4).map((n) => n[0]).join(' · ');
    expect(await names.textContent()).toBe(expectedNames);
    expect(await page.locator('.ud-source').getAttribute('data-format')).toBe('csv');
    // Chosen in the offer, not stated by the file.
    expect(await page.locator('.ud-source').textContent()).not.toContain('theo tệp .prj');
    const note = `Đã chuyển từ ${GRID_LABEL} sang WGS84.`;
    expect(await page.locator('.ud-grid-note').textContent()).toBe(note);
    expect(await page.getByLabel('Tên lớp').inputValue()).toBe('moc-gioi');
    const encoding = page.getByLabel('Bảng mã tiếng Việt');
    expect(await encoding.inputValue()).toBe('tcvn3');

    // Read again in another encoding: converted by the same grid, no second offer.
    await encoding.selectOption('viscii');
    await poll(() => names.textContent()).not.toBe(expectedNames);
    expect(await page.locator('.ud-grid').count()).toBe(0);
    expect(await page.locator('.ud-grid-note').textContent()).toBe(note);
    await page.getByLabel('Bảng mã tiếng Việt').selectOption('tcvn3');
    await poll(() => names.textContent()).toBe(expectedNames);
    expect(await storedCount(page)).toBe(0);

    const layer = await addLayer(page, 'Đo đạc, 01/2027');
    expect(layer.sourceGrid).toBe('vn2000-tm3-10500');
    expect(layer.sourceNote).toBe(`Đo đạc, 01/2027 · Chuyển từ ${GRID_LABEL}`);
    expect(layer.data.features.map((f) => f.properties.ten)).toEqual(POINTS.map((p) => p.properties.ten));
    layer.data.features.forEach((f, i) => {
      const at = (f.geometry as unknown as { coordinates: Position }).coordinates;
      expect(haversineMeters(at, POINTS[i].geometry.coordinates as Position)).toBeLessThan(0.05);
    });
  });
});

describe('a zip of two Shapefiles taken whole', { timeout: 240_000 }, () => {
  it('adds each as a layer of its own under the one declaration', async () => {
    dir.shapefile('two', 'lo_dat', AREAS, 'UTF-8');
    dir.shapefile('two', 'diem', POINTS, 'UTF-8');
    const page = await importTab();
    await page.locator('.ud-picker').setInputFiles({ name: 'ba-dinh.zip', mimeType: 'application/zip', buffer: Buffer.from(dir.zip(dir.shapefileParts('two'))) });
    await page.waitForSelector('.ud-form');
    expect(await page.getByLabel(/^Lớp trong tệp/).inputValue()).toBe('diem');
    await page.getByLabel(/Thêm cả 2 lớp, mỗi lớp thành một lớp riêng/).check();
    await page.getByLabel('Nguồn dữ liệu (bắt buộc)').fill('Phòng QLĐT, 01/2027');
    await page.getByLabel(/Tôi có quyền sử dụng dữ liệu này/).check();
    await page.getByRole('button', { name: 'Thêm vào bản đồ' }).click();
    await poll(() => storedCount(page)).toBe(2);
    const stored = await storedLayers(page);
    expect(stored.map((l) => l.title)).toEqual(['ba-dinh – diem', 'ba-dinh – lo_dat']);
    expect(stored.map((l) => l.data.features.length)).toEqual([POINTS.length, AREAS.length]);
    expect(stored.map((l) => l.sourceNote)).toEqual(['Phòng QLĐT, 01/2027', 'Phòng QLĐT, 01/2027']);
    expect(stored[1].data.features.map((f) => f.properties.ten)).toEqual(AREAS.map((a) => a.properties.ten));
    expect(await page.locator('.ud-form').count()).toBe(0);
  });
});
