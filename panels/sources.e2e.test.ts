// The sources panel on the built web edition: catalog figures, the gathered
// legal documents, the "Dữ liệu" column following the user's imports, and the
// manifest's date line.
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startServer, type StaticServer } from '../e2e/server';
import { openSession, type Session } from '../e2e/browser';

/** Polls until the expectation holds; generous, because the page shares a busy machine. */
const until = <T>(fn: () => T | Promise<T>) => expect.poll(fn, { timeout: 30_000, interval: 100 });

let server: StaticServer;
let session: Session;
let manifest: object | null = null;

beforeAll(async () => {
  server = await startServer();
  server.routes.push((_req, res, path) => {
    if (path !== '/data/packs.json') return false;
    if (manifest) res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(manifest));
    else res.writeHead(404).end();
    return true;
  });
  session = await openSession();
  session.page.on('dialog', (d) => void d.accept());
});

afterAll(async () => {
  await session?.close();
  await server.close();
});

const tab = (page: Page, name: string) => page.getByRole('tab', { name }).click();
const dataCell = (page: Page, id: string) => page.locator(`[data-layer="${id}"] [data-testid="data-cell"]`).innerText();

it('lists documents once by date, counts the catalog and follows imports in the "Dữ liệu" column', { timeout: 180_000 }, async () => {
  const { page } = session;
  await page.goto(server.url + '/');
  await page.evaluate(() => {
    localStorage.clear();
    localStorage.setItem('ordavia.settings', JSON.stringify({ acceptedTerms: '9999-12-31', basemap: 'osm' }));
  });
  await page.reload();
  await page.waitForSelector('.frame', { timeout: 60_000 });
  await tab(page, 'Nguồn');

  expect(await page.locator('.src-stat strong').allInnerTexts()).toEqual(['15', '5', '7']);
  expect(await page.locator('[data-doc]').evaluateAll((els) => els.map((e) => e.getAttribute('data-doc')))).toEqual([
    '2512/QĐ-UBND',
    '1656/NQ-UBTVQH15',
    '1668/QĐ-TTg',
    '1569/QĐ-TTg',
    '1045/QĐ-UBND',
    '519/QĐ-TTg',
    '1259/QĐ-TTg',
  ]);
  const doc519 = await page.locator('[data-doc="519/QĐ-TTg"]').innerText();
  expect(doc519).toContain(
    'Lớp: Mạng lưới đường sắt đô thị (quy hoạch); Đường vành đai (quy hoạch); Hạ tầng giao thông (quy hoạch)',
  );
  expect(await page.locator('[data-doc="1656/NQ-UBTVQH15"]').innerText()).toMatch(/ · ban hành \d\d\/\d\d\/\d{4} · hiệu lực 01\/07\/2025/);
  expect(await page.locator('[data-doc="1668/QĐ-TTg"]').innerText()).not.toContain('hiệu lực');
  // A document without a reference shows its verification label alone.
  expect(await page.locator('[data-doc="1569/QĐ-TTg"] [class*="src-tone-"]').innerText()).not.toContain('(');
  // No manifest could be read: no date line.
  expect(await page.getByTestId('manifest-date').count()).toBe(0);
  expect(await dataCell(page, 'qh-chung')).toBe('Thiếu');

  // Import a layer for qh-chung: the row reads "Tự nhập", the count of layers with data stays 5.
  await tab(page, 'Dữ liệu');
  const geojson = JSON.stringify({
    type: 'FeatureCollection',
    features: [{ type: 'Feature', properties: { ten: 'A' }, geometry: { type: 'Point', coordinates: [105.83, 21.03] } }],
  });
  await page.locator('.ud-picker').setInputFiles({ name: 'chung.geojson', mimeType: 'application/geo+json', buffer: Buffer.from(geojson) });
  await page.getByLabel('Lớp trong danh mục mà dữ liệu này thể hiện').selectOption('qh-chung');
  await page.getByLabel('Nguồn dữ liệu (bắt buộc)').fill('Thử nghiệm');
  await page.getByLabel(/Tôi có quyền sử dụng dữ liệu này/).check();
  await page.getByRole('button', { name: 'Thêm vào bản đồ' }).click();
  await tab(page, 'Nguồn');
  await until(() => dataCell(page, 'qh-chung')).toBe('Tự nhập');
  expect(await page.locator('.src-stat strong').nth(1).innerText()).toBe('5');
  expect(await dataCell(page, 'qh-phan-khu')).toBe('Thiếu');

  // Deleting it brings "Thiếu" back.
  await tab(page, 'Dữ liệu');
  await page.getByRole('button', { name: 'Xóa dữ liệu' }).click();
  await tab(page, 'Nguồn');
  await until(() => dataCell(page, 'qh-chung')).toBe('Thiếu');

  // With a manifest, its date.
  manifest = { generatedAt: '2026-10-28T14:21:34.627Z', packs: [] };
  await page.reload();
  await page.waitForSelector('.frame', { timeout: 60_000 });
  await tab(page, 'Nguồn');
  await until(() => page.getByTestId('manifest-date').innerText()).toBe('Gói dữ liệu tạo lúc 28/10/2026.');
});
