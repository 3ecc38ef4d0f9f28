// User data on the built web edition in Chromium: importing through the file
// picker and by drag-and-drop, the declaration's readiness rule, colours,
// export, deletion, persistence and an object database that refuses writes.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { startServer, type StaticServer } from '../e2e/server';
import { launchBrowser } from '../e2e/browser';
import type { UserLayerWithFeatures } from './userLayer';
import { generateCollection } from './bench/generate';
import { computeImportStats, validateGeoJson } from './geojson';
import { statFigures, typeLine } from './importForm';
import { userLayerStoreTexts } from '../app/failure';

let server: StaticServer;
let browser: Browser;
let scratch: string;
const contexts: BrowserContext[] = [];

beforeAll(async () => {
  server = await startServer();
  browser = await launchBrowser();
  scratch = mkdtempSync(join(tmpdir(), 'ordavia-ud-'));
});

afterEach(async () => {
  for (const c of contexts.splice(0)) await c.close();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const QUIET_SETTINGS = JSON.stringify({ basemap: 'osm', acceptedTerms: '2026-10-28' });

/** A fresh context (its storage lives as long as the context) that reaches nothing but the test server. */
async function open(initScript?: () => void): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 }, acceptDownloads: true });
  contexts.push(context);
  context.setDefaultTimeout(90_000);
  // Settings that draw the map without a network (the raster style; its tiles fail quietly).
  await context.addInitScript((settings) => {
    if (!localStorage.getItem('ordavia.settings')) localStorage.setItem('ordavia.settings', settings);
  }, QUIET_SETTINGS);
  await context.route(
    (url) => !url.href.startsWith(server.url),
    (route) => route.abort(),
  );
  if (initScript) await context.addInitScript(initScript);
  return context.newPage();
}

/**
 * Opens the application; `layers` are first stored the way earlier versions
 * kept them (the whole list under kv/userLayers of database version 1), so
 * the application takes them over when it opens its database.
 */
async function load(page: Page, layers?: unknown[]) {
  if (layers) {
    // A page of the same origin that is not the application.
    await page.goto(server.url + '/manifest.webmanifest');
    await storeLegacyLayers(page, layers);
  }
  await page.goto(server.url + '/', { waitUntil: 'domcontentloaded' });
  await page.waitForSelector('.frame');
}

async function reload(page: Page) {
  await page.reload({ waitUntil: 'domcontentloaded' });
  await page.waitForSelector('.frame');
}

async function openImportTab(page: Page) {
  await page.getByRole('tab', { name: 'Dữ liệu' }).click();
  await page.waitForSelector('.ud-drop');
}

/** Runs `body` on the application's object database at its current version (or `version`). */
function withDb<T>(page: Page, body: string, arg?: unknown, version?: number): Promise<T> {
  return page.evaluate(
    ([source, a, v]) =>
      new Promise<T>((done, fail) => {
        const req = v ? indexedDB.open('ordavia', v) : indexedDB.open('ordavia');
        req.onupgradeneeded = () => {
          if (!req.result.objectStoreNames.contains('kv')) req.result.createObjectStore('kv');
        };
        req.onerror = () => fail(req.error);
        req.onsuccess = () => {
          const db = req.result;
          const run = new Function('db', 'arg', 'done', 'fail', source as string);
          run(db, a, (value: T) => (db.close(), done(value)), fail);
        };
      }),
    [body, arg, version] as const,
  );
}

/** The whole list under kv/userLayers of database version 1, as earlier versions kept it. */
const storeLegacyLayers = (page: Page, layers: unknown[]) =>
  withDb<void>(
    page,
    `const tx = db.transaction('kv', 'readwrite'); tx.objectStore('kv').put(arg, 'userLayers');
     tx.oncomplete = () => done(); tx.onerror = () => fail(tx.error);`,
    layers,
    1,
  );

type StoredLayer = UserLayerWithFeatures & { position: number };

/**
 * The stored layers in list order, each with its features parsed from the
 * stored text (which must be whole JSON), or [] when there are none.
 */
const storedLayers = (page: Page) =>
  withDb<StoredLayer[]>(
    page,
    `if (!db.objectStoreNames.contains('userLayers')) { done([]); return; }
     const r = db.transaction('userLayers').objectStore('userLayers').index('position').getAll();
     r.onerror = () => fail(r.error);
     r.onsuccess = async () => {
       try {
         const out = [];
         for (const rec of r.result) {
           const { body, ...rest } = rec;
           const data = JSON.parse(await body.blob.text());
           if (data.features.length !== body.count) throw new Error('count');
           out.push({ ...rest, data });
         }
         done(out);
       } catch (e) { fail(e); }
     };`,
  );

/** What is left under the key of the old whole-list form. */
const legacyEntry = (page: Page) =>
  withDb<unknown>(
    page,
    `const r = db.transaction('kv').objectStore('kv').get('userLayers');
     r.onsuccess = () => done(r.result); r.onerror = () => fail(r.error);`,
  );

const hasSource = (page: Page, id: string) =>
  page.evaluate((src) => !!window.__ordaviaE2E?.map.getSource(src), `ov-user-${id}`);

const toasts = (page: Page) => page.locator('.toast').allTextContents();
const deviceLine = (page: Page) => page.locator('.ud-device p').textContent();

const SAMPLE = {
  type: 'FeatureCollection',
  name: 'lo-a1',
  features: [
    {
      type: 'Feature',
      properties: { ten: 'Lô A1', ky_hieu: 'A1', dien_tich: 11.5 },
      geometry: {
        type: 'Polygon',
        coordinates: [[[105.8, 21], [105.81, 21], [105.81, 21.01], [105.8, 21.01], [105.8, 21]]],
      },
    },
    {
      type: 'Feature',
      properties: { name: 'Tuyến 1' },
      geometry: { type: 'LineString', coordinates: [[105.8, 21.02], [105.8, 21.03]] },
    },
    { type: 'Feature', properties: null, geometry: { type: 'Point', coordinates: [105.85, 21.03] } },
  ],
};

function fileOf(name: string, value: unknown) {
  return { name, mimeType: 'application/json', buffer: Buffer.from(typeof value === 'string' ? value : JSON.stringify(value)) };
}

function layerRecord(id: string, extra: Partial<UserLayerWithFeatures> = {}): UserLayerWithFeatures {
  return {
    id,
    title: 'Lớp ' + id,
    fileName: id + '.geojson',
    targetLayerId: null,
    legalStatus: 'draft',
    documentNumber: '',
    sourceNote: 'Sở QH-KT, 01/2026',
    color: '#2bb3a3',
    importedAt: '2026-01-02T03:04:05.678Z',
    data: {
      type: 'FeatureCollection',
      features: [{ type: 'Feature', id: 0, properties: { ten: id }, geometry: { type: 'Point', coordinates: [105.8, 21] } }],
    },
    ...extra,
  };
}

async function declare(page: Page, source = 'Sở QH-KT, 03/2026') {
  await page.getByLabel('Nguồn dữ liệu (bắt buộc)').fill(source);
  await page.getByLabel(/Tôi có quyền sử dụng dữ liệu này/).check();
}

const addButton = (page: Page) => page.getByRole('button', { name: 'Thêm vào bản đồ' });

/** Polls `fn` until the assertion holds (generous on a busy machine). */
const poll = <T>(fn: () => Promise<T> | T, options: { timeout?: number } = {}) =>
  expect.poll(fn, { timeout: 60_000, ...options });

// Generous limits: each test is a few seconds on a quiet machine, far more on a busy one.
const SLOW = { timeout: 240_000 };

describe('importing', SLOW, () => {
  it('through the file picker: preview, readiness rule, adding, and the layer after a reload', async () => {
    const page = await open();
    await load(page);
    await openImportTab(page);
    expect(await deviceLine(page)).toBe('0 lớp tự nhập, tổng 0 đối tượng.');
    expect(await page.getByRole('button', { name: 'Xuất tất cả GeoJSON' }).isDisabled()).toBe(true);
    expect(await page.getByRole('button', { name: 'Xóa dữ liệu' }).isDisabled()).toBe(true);

    await page.locator('.ud-picker').setInputFiles(fileOf('Lô-A1.GeoJSON', SAMPLE));
    await page.waitForSelector('.ud-form');
    expect(await page.locator('.ud-stat-value').allTextContents()).toEqual(['3', '114,9', '1,11']);
    expect(await page.locator('.ud-types').textContent()).toBe(
      'Kiểu: Polygon 1, LineString 1, Point 1 · Thuộc tính: dien_tich, ky_hieu, name, ten',
    );
    expect(await page.getByLabel('Tên lớp').inputValue()).toBe('Lô-A1');

    // Readiness: source and consent; "approved" needs a number; a source of spaces is none.
    const add = addButton(page);
    expect(await add.isDisabled()).toBe(true);
    await declare(page);
    expect(await add.isDisabled()).toBe(false);
    await page.getByLabel('Trạng thái pháp lý của dữ liệu').selectOption({ label: 'Đã phê duyệt' });
    expect(await page.getByText('Số hiệu văn bản (bắt buộc)').count()).toBe(1);
    expect(await add.isDisabled()).toBe(true);
    await page.getByPlaceholder('VD: 1045/QĐ-UBND').fill('  ');
    expect(await add.isDisabled()).toBe(true);
    await page.getByPlaceholder('VD: 1045/QĐ-UBND').fill('1045/QĐ-UBND');
    expect(await add.isDisabled()).toBe(false);
    await page.getByLabel('Nguồn dữ liệu (bắt buộc)').fill('   ');
    expect(await add.isDisabled()).toBe(true);
    await page.getByLabel('Trạng thái pháp lý của dữ liệu').selectOption({ label: 'Dự thảo / đang lập' });
    expect(await page.getByText('Số hiệu văn bản (nếu có)').count()).toBe(1);
    await page.getByLabel('Nguồn dữ liệu (bắt buộc)').fill('  Sở QH-KT, 03/2026 ');
    await page.getByLabel('Lớp trong danh mục mà dữ liệu này thể hiện').selectOption('qh-phan-khu');
    await add.click();

    await poll(() => toasts(page)).toContain('Đã thêm 3 đối tượng. Dữ liệu chỉ lưu trên thiết bị này.');
    expect(await page.locator('.ud-form').count()).toBe(0);
    expect(await deviceLine(page)).toBe('1 lớp tự nhập, tổng 3 đối tượng.');
    const [stored] = (await storedLayers(page))!;
    expect(stored).toMatchObject({
      title: 'Lô-A1',
      fileName: 'Lô-A1.GeoJSON',
      targetLayerId: 'qh-phan-khu',
      legalStatus: 'draft',
      documentNumber: '1045/QĐ-UBND',
      sourceNote: 'Sở QH-KT, 03/2026',
      color: '#b07cf0',
    });
    expect(stored.id).toMatch(/^[0-9a-z]+$/);
    expect(stored.importedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(Math.abs(parseInt(stored.id, 36) - Date.parse(stored.importedAt))).toBe(0);
    expect(stored.data.features.map((f) => f.id)).toEqual([0, 1, 2]);
    expect(Object.keys(stored.data)).toEqual(['type', 'features']);
    await poll(() => hasSource(page, stored.id)).toBe(true);
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem('ordavia.layers')))!)[`user-${stored.id}`]).toEqual({
      visible: true,
      opacity: 1,
    });
    // The map was fitted to the data.
    await poll(() => page.evaluate(() => window.__ordaviaE2E!.map.getCenter().lng)).toBeCloseTo(105.825, 2);

    // The name, target and status stay for the next file; the same file can be chosen again.
    await page.locator('.ud-picker').setInputFiles(fileOf('Lô-A1.GeoJSON', SAMPLE));
    await page.waitForSelector('.ud-form');
    expect(await page.getByLabel('Lớp trong danh mục mà dữ liệu này thể hiện').inputValue()).toBe('qh-phan-khu');
    expect(await page.getByLabel('Nguồn dữ liệu (bắt buộc)').inputValue()).toBe('');
    expect(await page.getByLabel(/Tôi có quyền/).isChecked()).toBe(false);
    await page.getByRole('button', { name: 'Hủy' }).click();
    expect(await page.locator('.ud-form').count()).toBe(0);

    // Persistence: after a reload the layer is listed and drawn again.
    await reload(page);
    await openImportTab(page);
    await poll(() => deviceLine(page)).toBe('1 lớp tự nhập, tổng 3 đối tượng.');
    await poll(() => hasSource(page, stored.id)).toBe(true);
  });

  it('by drag-and-drop: highlight, the first dropped file, errors replacing the preview', async () => {
    const page = await open();
    await load(page);
    await openImportTab(page);
    const drop = (files: { name: string; text: string }[], events: string[]) =>
      page.evaluate(
        ([list, types]) => {
          const zone = document.querySelector('.ud-drop')!;
          const dt = new DataTransfer();
          for (const f of list) dt.items.add(new File([f.text], f.name, { type: 'application/json' }));
          for (const type of types) {
            zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
          }
        },
        [files, events] as const,
      );
    const zoneClass = () => page.locator('.ud-drop').getAttribute('class');
    const good = { name: 'ranh.json', text: JSON.stringify(SAMPLE) };
    // Metres that no grid of ours places near the city: refused, no conversion offered.
    const bad = { name: 'vn2000.geojson', text: JSON.stringify({ type: 'Point', coordinates: [587000, 1200000] }) };

    await drop([good], ['dragenter', 'dragover']);
    await poll(zoneClass).toContain('ud-drop-over');
    await drop([good], ['dragleave']);
    await poll(zoneClass).not.toContain('ud-drop-over');

    await drop([good, bad], ['dragenter', 'dragover', 'drop']);
    await page.waitForSelector('.ud-form');
    expect(await zoneClass()).not.toContain('ud-drop-over');
    expect(await page.getByLabel('Tên lớp').inputValue()).toBe('ranh');

    // A failed file after a good one: the preview goes, the message shows.
    await drop([bad, good], ['dragenter', 'dragover', 'drop']);
    await page.locator('.ud-error').waitFor();
    expect(await page.locator('.ud-form').count()).toBe(0);
    expect(await page.locator('.ud-error').textContent()).toBe(
      'Đối tượng #1: tọa độ vượt phạm vi WGS84 — tệp có thể dùng hệ VN-2000, cần chuyển sang EPSG:4326',
    );
    // The next good file clears the error; a .txt file holding GeoJSON is fine.
    await drop([{ name: 'data.txt', text: good.text }], ['drop']);
    await page.waitForSelector('.ud-form');
    expect(await page.locator('.ud-error').count()).toBe(0);
    expect(await page.getByLabel('Tên lớp').inputValue()).toBe('data.txt');
    expect(await storedLayers(page)).toEqual([]);

    // Files dragged anywhere else are refused (a browser would otherwise open the
    // file in place of the application) and taken by nothing; other drags pass.
    const cancelled = await page.evaluate(() => {
      const send = (target: Element, type: string, withFile: boolean) => {
        const dt = new DataTransfer();
        if (withFile) dt.items.add(new File(['{}'], 'lac.geojson'));
        else dt.setData('text/plain', 'chữ');
        const event = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt });
        target.dispatchEvent(event);
        return event.defaultPrevented;
      };
      const map = document.querySelector('.map-area')!;
      const zone = document.querySelector('.ud-drop')!;
      return {
        mapOver: send(map, 'dragover', true),
        mapDrop: send(map, 'drop', true),
        text: send(map, 'dragover', false),
        zone: send(zone, 'dragover', true),
      };
    });
    expect(cancelled).toEqual({ mapOver: true, mapDrop: true, text: false, zone: true });
    expect(await page.getByLabel('Tên lớp').inputValue()).toBe('data.txt');
  });

  it('refuses hostile and oversized files with their message and stores nothing', async () => {
    const page = await open();
    await load(page);
    await openImportTab(page);
    const deep = join(scratch, 'deep.json');
    writeFileSync(deep, '{"type":"FeatureCollection","features":[],"x":' + '['.repeat(100000) + ']'.repeat(100000) + '}');
    const big = join(scratch, 'big.geojson');
    writeFileSync(big, Buffer.alloc(52428801, 0x20));
    const longCrs = join(scratch, 'crs.geojson');
    const name = 'EPSG:' + '3405'.repeat(2_000_000);
    writeFileSync(longCrs, JSON.stringify({ type: 'FeatureCollection', features: [], crs: { properties: { name } } }));
    const empty = join(scratch, 'empty.geojson');
    writeFileSync(empty, JSON.stringify({ type: 'FeatureCollection', name: 'ranh', features: [] }));
    const cases: [string, string][] = [
      [
        deep,
        'Tệp có cấu trúc lồng nhau quá sâu (quá 256 cấp mảng hoặc đối tượng), không phải GeoJSON dùng được. Hãy kiểm tra lại tệp.',
      ],
      [empty, 'Tệp không có đối tượng nào (FeatureCollection rỗng). Hãy chọn tệp có ít nhất một đối tượng.'],
      [big, 'Tệp vượt giới hạn 50 MB.'],
      // A name of megabytes is quoted cut short: drawn whole it would freeze the page.
      [longCrs, 'Hệ tọa độ ' + name.slice(0, 120) + '…' + ' chưa được hỗ trợ. Hãy chuyển sang WGS84 (EPSG:4326) trước khi nhập.'],
    ];
    for (const [path, message] of cases) {
      await page.locator('.ud-picker').setInputFiles(path);
      await poll(() => page.locator('.ud-error-text').textContent()).toBe(message);
      expect(await page.locator('.ud-form').count()).toBe(0);
    }
    // The page still answers.
    await page.getByRole('tab', { name: 'Lớp' }).click();
    await page.getByRole('tab', { name: 'Dữ liệu' }).click();
    expect(await page.locator('.ud-error').count()).toBe(0);
    expect(await storedLayers(page)).toEqual([]);
  });

  it('takes the import target left by the layers panel once', async () => {
    const page = await open();
    await load(page);
    await page.getByRole('tab', { name: 'Lớp' }).click();
    await page.locator('.ly-row[data-layer="qh-chung"]').getByRole('button', { name: 'Nhập', exact: true }).click();
    expect(await page.getByRole('tab', { name: 'Dữ liệu' }).getAttribute('aria-selected')).toBe('true');
    await page.locator('.ud-picker').setInputFiles(fileOf('a.geojson', SAMPLE));
    const target = page.getByLabel('Lớp trong danh mục mà dữ liệu này thể hiện');
    expect(await target.locator('option:checked').textContent()).toBe('Quy hoạch chung xây dựng Thủ đô');
    await page.getByRole('tab', { name: 'Lớp' }).click();
    await openImportTab(page);
    await page.locator('.ud-picker').setInputFiles(fileOf('a.geojson', SAMPLE));
    expect(await target.inputValue()).toBe('');
  });

  it('a read stopped halfway leaves nothing: no preview, no message, nothing stored', async () => {
    const page = await open();
    await load(page);
    await openImportTab(page);
    const path = join(scratch, 'stop.geojson');
    writeFileSync(path, generateCollection(60000, 24 * 1024 * 1024));
    await page.locator('.ud-picker').setInputFiles(path);
    await page.getByRole('button', { name: 'Dừng đọc' }).click();
    await poll(() => page.locator('.ud-reading').count()).toBe(0);
    expect(await page.locator('.ud-form').count()).toBe(0);
    expect(await page.locator('.ud-error').count()).toBe(0);
    expect(await storedLayers(page)).toEqual([]);
    expect(await deviceLine(page)).toBe('0 lớp tự nhập, tổng 0 đối tượng.');
    // The next file is read as usual.
    await page.locator('.ud-picker').setInputFiles(fileOf('a.geojson', SAMPLE));
    await page.waitForSelector('.ud-form');
  });

  it('a large file read in two parts: the earlier fault wins, the preview is that of the whole, every feature is kept', async () => {
    const page = await open();
    await load(page);
    await openImportTab(page);
    const count = 30000;
    // Above the size from which the second worker reads the half after the cut.
    const text = generateCollection(count, 6 * 1024 * 1024);
    const early = '"ten":"Lô 3000"';
    const late = '"ten":"Lô 27000"';
    const notFeature = (t: string, ten: string) => t.replace('{"type":"Feature","properties":{' + ten, '{"type":"Featur","properties":{' + ten);
    const cases: [what: string, content: string, message: string][] = [
      ['a fault after the cut', notFeature(text, late), 'Đối tượng #27001 không phải Feature.'],
      ['faults on both sides of the cut', notFeature(notFeature(text, late), early), 'Đối tượng #3001 không phải Feature.'],
      ['a fault before the cut, not JSON after it', notFeature(text, early).replace(late, late + ',,'), 'Tệp không phải JSON hợp lệ.'],
    ];
    for (const [what, content, message] of cases) {
      expect(content, what).not.toBe(text);
      await page.locator('.ud-picker').setInputFiles(fileOf(what + '.geojson', content));
      await poll(() => page.locator('.ud-error-text').textContent()).toBe(message);
      expect(await page.locator('.ud-form').count(), what).toBe(0);
    }

    await page.locator('.ud-picker').setInputFiles(fileOf('lon.geojson', text));
    await page.waitForSelector('.ud-form');
    const whole = computeImportStats(validateGeoJson(JSON.parse(text)));
    expect(await page.locator('.ud-stat-value').allTextContents()).toEqual(statFigures(whole));
    expect(await page.locator('.ud-types').textContent()).toBe(typeLine(whole));
    await declare(page);
    await addButton(page).click();
    await poll(() => toasts(page)).toContain('Đã thêm 30.000 đối tượng. Dữ liệu chỉ lưu trên thiết bị này.');
    const [stored] = await storedLayers(page);
    expect(stored.data.features.map((f) => f.id)).toEqual(Array.from({ length: count }, (_, i) => i));
    expect(stored.data.features[count - 1].properties.ten).toBe('Lô 29999');
  });

  it('every kind of refusal shows its message and stores nothing', async () => {
    const page = await open();
    await load(page);
    await openImportTab(page);
    const fc = (features: unknown[]) => ({ type: 'FeatureCollection', features });
    const f = (geometry: unknown) => ({ type: 'Feature', properties: {}, geometry });
    const ok = f({ type: 'Point', coordinates: [105.8, 21] });
    const cases: [name: string, content: string | Buffer | object, message: string][] = [
      ['syntax', '{"type":', 'Tệp không phải JSON hợp lệ.'],
      ['bytes', Buffer.from([0x7b, 0xff, 0x7d]), 'Tệp không phải JSON hợp lệ.'],
      ['number', '42', 'Không phải GeoJSON hợp lệ.'],
      ['crs', { ...fc([]), crs: { type: 'name', properties: { name: 'EPSG:3405' } } }, 'Hệ tọa độ EPSG:3405 chưa được hỗ trợ. Hãy chuyển sang WGS84 (EPSG:4326) trước khi nhập.'],
      ['no-features', { type: 'FeatureCollection' }, 'FeatureCollection thiếu mảng features.'],
      ['array', [], 'Yêu cầu GeoJSON FeatureCollection, Feature hoặc Geometry.'],
      ['too-many', '{"type":"FeatureCollection","features":[' + Array(200001).fill('{"type":"Feature","geometry":null}').join(',') + ']}', 'Vượt giới hạn 200.000 đối tượng.'],
      ['not-feature', fc([ok, ok, { type: 'Point' }]), 'Đối tượng #3 không phải Feature.'],
      ['no-geometry', fc([{ type: 'Feature', properties: {} }]), 'Đối tượng #1: kiểu hình học không hợp lệ.'],
      ['no-members', fc([f({ type: 'GeometryCollection' })]), 'Đối tượng #1: GeometryCollection thiếu geometries'],
      ['position', fc([f({ type: 'Point', coordinates: [105.8] })]), 'Đối tượng #1: tọa độ không hợp lệ'],
      [
        'vn2000',
        fc([ok, f({ type: 'Point', coordinates: [587000, 2323000] })]),
        'Đối tượng #2: tọa độ tính bằng mét (có thể theo hệ VN-2000), trong khi các đối tượng khác của tệp tính bằng độ (WGS84). Mọi đối tượng trong một tệp phải dùng cùng một hệ tọa độ.',
      ],
      ['nesting', fc([f({ type: 'Polygon', coordinates: [105.8, 21] })]), 'Đối tượng #1: cấu trúc coordinates sai'],
      ['line', fc([f({ type: 'LineString', coordinates: [[105.8, 21]] })]), 'Đối tượng #1: đường cần ít nhất 2 điểm'],
      ['ring', fc([f({ type: 'Polygon', coordinates: [[[105.8, 21], [105.81, 21], [105.8, 21]]] })]), 'Đối tượng #1: vòng đa giác cần ít nhất 4 điểm'],
    ];
    for (const [name, content, message] of cases) {
      const buffer = Buffer.isBuffer(content) ? content : Buffer.from(typeof content === 'string' ? content : JSON.stringify(content));
      // A good file first, so that a refusal must also take its preview away.
      await page.locator('.ud-picker').setInputFiles(fileOf('good.geojson', SAMPLE));
      await page.waitForSelector('.ud-form');
      await page.locator('.ud-picker').setInputFiles({ name: name + '.geojson', mimeType: 'application/json', buffer });
      await poll(() => page.locator('.ud-error-text').textContent()).toBe(message);
      expect(await page.locator('.ud-form').count(), name).toBe(0);
    }
    expect(await storedLayers(page)).toEqual([]);
    expect(await deviceLine(page)).toBe('0 lớp tự nhập, tổng 0 đối tượng.');
  });
});

describe('the layers on the device', SLOW, () => {
  it('the eighth layer takes the first palette colour again; export files; delete all', async () => {
    const page = await open();
    const seven = Array.from({ length: 7 }, (_, i) =>
      layerRecord('k' + i, {
        title: i === 0 ? '— ?! —' : 'Lô A1 — Đông Anh',
        data: {
          type: 'FeatureCollection',
          features: [
            { type: 'Feature', id: 'A-1', properties: { _layer: 'cũ', ten: 'x' + i }, geometry: { type: 'Point', coordinates: [105.8, 21] } },
          ],
        },
      }),
    );
    await load(page, seven);
    await openImportTab(page);
    await poll(() => deviceLine(page)).toBe('7 lớp tự nhập, tổng 7 đối tượng.');
    // The list kept whole by earlier versions became one record per layer, in its order.
    expect((await storedLayers(page)).map((l) => [l.id, l.position, l.data.features[0].properties])).toEqual(
      seven.map((l, i) => [l.id, i, l.data.features[0].properties]),
    );
    expect(await legacyEntry(page)).toBeUndefined();

    await page.locator('.ud-picker').setInputFiles(fileOf('tam.geojson', SAMPLE));
    await declare(page);
    await addButton(page).click();
    await poll(() => deviceLine(page)).toBe('8 lớp tự nhập, tổng 10 đối tượng.');
    // The list shows the new layer before its write to the object database ends.
    await poll(async () => (await storedLayers(page))?.length).toBe(8);
    const stored = (await storedLayers(page))!;
    expect(stored.map((l) => l.id).slice(0, 7)).toEqual(seven.map((l) => l.id));
    expect(stored[7].color).toBe('#f0782c');

    // Export of all layers.
    const [all] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Xuất tất cả GeoJSON' }).click(),
    ]);
    expect(all.suggestedFilename()).toBe('ordavia-du-lieu-nhap.geojson');
    const allText = await readDownload(all);
    expect(allText).toContain('\n  "type": "FeatureCollection",\n');
    const collection = JSON.parse(allText);
    expect(Object.keys(collection)).toEqual(['type', 'features']);
    expect(collection.features).toHaveLength(10);
    expect(collection.features[0].properties).toEqual({
      ten: 'x0',
      _layer: '— ?! —',
      _status: 'draft',
      _document: '',
      _source: 'Sở QH-KT, 01/2026',
    });
    expect(Object.keys(collection.features[0].properties)).toEqual(['ten', '_layer', '_status', '_document', '_source']);

    // Export of single layers from the layers panel: slug names and metadata.
    await page.getByRole('tab', { name: 'Lớp' }).click();
    const exportOne = async (id: string) => {
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.locator(`[data-user-layer="${id}"]`).getByRole('button', { name: 'Xuất' }).click(),
      ]);
      return { name: download.suggestedFilename(), value: JSON.parse(await readDownload(download)) };
    };
    const noLetters = await exportOne('k0');
    expect(noLetters.name).toBe('lop.geojson');
    expect(noLetters.value.metadata).toEqual({
      title: '— ?! —',
      legalStatus: 'draft',
      documentNumber: '',
      source: 'Sở QH-KT, 01/2026',
      importedAt: '2026-01-02T03:04:05.678Z',
    });
    expect(Object.keys(noLetters.value)).toEqual(['type', 'features', 'metadata']);
    expect((await exportOne('k1')).name).toBe('lo-a1-dong-anh.geojson');

    // Delete one (the overlay goes at once), then all.
    page.once('dialog', (d) => {
      expect(d.message()).toBe('Xóa lớp “Lô A1 — Đông Anh” khỏi thiết bị?');
      void d.accept();
    });
    await page.locator('[data-user-layer="k1"]').getByRole('button', { name: 'Xóa' }).click();
    await poll(() => toasts(page)).toContain('Đã xóa lớp.');
    expect(await hasSource(page, 'k1')).toBe(false);

    await openImportTab(page);
    page.once('dialog', (d) => void d.dismiss());
    await page.getByRole('button', { name: 'Xóa dữ liệu' }).click();
    expect(await deviceLine(page)).toBe('7 lớp tự nhập, tổng 9 đối tượng.');
    page.once('dialog', (d) => {
      expect(d.message()).toBe('Xóa toàn bộ dữ liệu tự nhập khỏi thiết bị?');
      void d.accept();
    });
    await page.getByRole('button', { name: 'Xóa dữ liệu' }).click();
    await poll(() => toasts(page)).toContain('Đã xóa dữ liệu nhập.');
    expect(await deviceLine(page)).toBe('0 lớp tự nhập, tổng 0 đối tượng.');
    expect(await storedLayers(page)).toEqual([]);
    expect(await hasSource(page, 'k0')).toBe(false);
    expect(await page.getByRole('button', { name: 'Xóa dữ liệu' }).isDisabled()).toBe(true);
  });

  it('with an object database that refuses writes: the storage sentence, nothing added or drawn, nothing after a reload', async () => {
    const page = await open(() => {
      IDBObjectStore.prototype.put = function () {
        throw new DOMException('Không còn chỗ', 'QuotaExceededError');
      };
    });
    await load(page);
    await openImportTab(page);
    await page.locator('.ud-picker').setInputFiles(fileOf('a.geojson', SAMPLE));
    await declare(page);
    await addButton(page).click();
    const kinds = () => page.locator('.toast').evaluateAll((els) => els.map((e) => `${e.className}: ${e.textContent}`));
    // No success is told for a layer that could not be stored, and the list stays as it was.
    await poll(kinds).toEqual([`toast toast-error: ${userLayerStoreTexts('a').unknown}`]);
    expect(await deviceLine(page)).toBe('0 lớp tự nhập, tổng 0 đối tượng.');
    await page.getByRole('tab', { name: 'Lớp' }).click();
    expect(await page.locator('[data-user-layer]').count()).toBe(0);

    await reload(page);
    await openImportTab(page);
    // Once the stored list has been read, it holds nothing.
    await page.waitForSelector('.ud-device[data-loaded]');
    expect(await deviceLine(page)).toBe('0 lớp tự nhập, tổng 0 đối tượng.');
  });
});

describe('starting with a stored layer', SLOW, () => {
  it('draws it before the reference layers start, also when the renderer is late to read it', async () => {
    const page = await open();
    await load(page, [layerRecord('s1')]);
    await poll(() => hasSource(page, 's1')).toBe(true);
    // The application's service worker would answer the reader's script from its cache.
    await page.evaluate(async () => {
      for (const registration of await navigator.serviceWorker.getRegistrations()) await registration.unregister();
    });
    // The renderer's workers get the reader of stored layers only when the test says so.
    let release!: () => void;
    const held = new Promise<void>((ok) => (release = ok));
    await page.route(/overlayBlobLoader-[^/]*\.mjs$/, async (route) => {
      await held;
      await route.continue();
    });
    const overlays = () =>
      page.evaluate(() => {
        const map = window.__ordaviaE2E?.map;
        return map ? Object.keys(map.getStyle().sources).filter((id) => id.startsWith('ov-')).sort() : [];
      });
    try {
      await reload(page);
      // The basemap is drawn and the map idle, the stored layer still waits for the reader.
      await page.waitForFunction(() => {
        const e2e = window.__ordaviaE2E;
        return !!e2e?.view.styleLoaded && e2e.map.loaded();
      });
      await page.waitForTimeout(1500);
      expect(await overlays()).toEqual([]);
    } finally {
      release();
    }
    await poll(() => overlays(), { timeout: 60_000 }).toContain('ov-ref-metro');
    const order = await page.evaluate(() =>
      performance
        .getEntriesByType('mark')
        .map((m) => m.name)
        .filter((name) => /^ordavia:overlay-(set|data):ov-/.test(name)),
    );
    // The stored layer's data had loaded before any reference layer was set.
    const firstReference = order.findIndex((name) => name.startsWith('ordavia:overlay-set:ov-ref-'));
    expect(order.indexOf('ordavia:overlay-data:ov-user-s1')).toBeGreaterThanOrEqual(0);
    expect(order.indexOf('ordavia:overlay-data:ov-user-s1')).toBeLessThan(firstReference);
  });
});

describe('writes that fail or are cut short', SLOW, () => {
  it('a write that fails (as for lack of space) keeps the stored layers as they were', async () => {
    const page = await open();
    await load(page);
    await openImportTab(page);
    await page.locator('.ud-picker').setInputFiles(fileOf('a.geojson', SAMPLE));
    await declare(page);
    await addButton(page).click();
    await poll(async () => (await storedLayers(page)).length).toBe(1);
    // The first layer is told stored once its write has been read back.
    await page.waitForSelector('.toast-ok');

    // From now on every write is refused the way a full disk refuses it: the
    // request is accepted, then its transaction aborts. (The browser's own
    // quota override is not applied reliably to a database already open.)
    await page.evaluate(() => {
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function (this: IDBObjectStore, ...args: Parameters<IDBObjectStore['put']>) {
        const request = put.apply(this, args);
        this.transaction.abort();
        return request;
      };
    });
    // Every toast shown from now on, however briefly.
    await page.evaluate(() => {
      const w = window as unknown as { __toasts: string[] };
      w.__toasts = [];
      new MutationObserver((records) => {
        for (const r of records) {
          for (const n of r.addedNodes) {
            if (!(n instanceof HTMLElement)) continue;
            const found = n.classList.contains('toast') ? [n] : [...n.querySelectorAll('.toast')];
            for (const t of found) w.__toasts.push(t.textContent ?? '');
          }
        }
      }).observe(document.body, { childList: true, subtree: true });
    });
    const path = join(scratch, 'quota.geojson');
    writeFileSync(path, generateCollection(8000, 4 * 1024 * 1024));
    await page.locator('.ud-picker').setInputFiles(path);
    await page.waitForSelector('.ud-form');
    await declare(page);
    await addButton(page).click();
    await poll(() => page.evaluate(() => (window as unknown as { __toasts: string[] }).__toasts)).toEqual([
      userLayerStoreTexts('quota').unknown,
    ]);
    // The list stays as it was…
    expect(await deviceLine(page)).toBe('1 lớp tự nhập, tổng 3 đối tượng.');
    // …and so does the stored list, whole.
    const stored = await storedLayers(page);
    expect(stored.map((l) => l.data.features.length)).toEqual([3]);
    await reload(page);
    await openImportTab(page);
    await poll(() => deviceLine(page)).toBe('1 lớp tự nhập, tổng 3 đối tượng.');
  });

  it('a reload while a layer is being written shows the old list or the new one, never a broken one', async () => {
    const page = await open();
    await load(page);
    await openImportTab(page);
    await page.locator('.ud-picker').setInputFiles(fileOf('a.geojson', SAMPLE));
    await declare(page);
    await addButton(page).click();
    await poll(async () => (await storedLayers(page)).length).toBe(1);
    const path = join(scratch, 'inflight.geojson');
    writeFileSync(path, generateCollection(20000, 8 * 1024 * 1024));
    for (const wait of [0, 30, 150]) {
      const before = await deviceLine(page);
      await page.locator('.ud-picker').setInputFiles(path);
      await page.waitForSelector('.ud-form');
      await declare(page);
      await addButton(page).click();
      if (wait) await new Promise((r) => setTimeout(r, wait));
      await reload(page);
      await openImportTab(page);
      // The list once loaded: the one before this layer, or that one with it.
      const n = Number(/^(\d+) lớp/.exec(before!)![1]);
      const total = (k: number) => (3 + 20000 * (k - 1)).toLocaleString('de-DE');
      const expected = [before, `${n + 1} lớp tự nhập, tổng ${total(n + 1)} đối tượng.`];
      await poll(async () => expected.includes(await deviceLine(page))).toBe(true);
      // Every stored layer is whole.
      const stored = await storedLayers(page);
      expect(stored.map((l) => l.data.features.length)).toEqual(stored.map((_, i) => (i === 0 ? 3 : 20000)));
    }
  });
});

async function readDownload(download: { path(): Promise<string | null> }): Promise<string> {
  const { readFile } = await import('node:fs/promises');
  return readFile((await download.path())!, 'utf8');
}
