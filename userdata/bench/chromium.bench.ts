// Importing a generated 50 MB / 200,000-feature file in Chromium through the
// import panel, over the built web edition (dist/): time to the preview
// (read, validate, statistics), time to add (store write, overlay), time to
// list and draw it again after a reload, and the longest main-thread blocks.
import { afterAll, beforeAll, it } from 'vitest';
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer, type StaticServer } from '../../e2e/server';
import { openSession, type Session } from '../../e2e/browser';
import { MAX_IMPORT_BYTES, MAX_IMPORT_FEATURES } from '../geojson';
import { generateCollection } from './generate';

let server: StaticServer;
let session: Session;
let scratch: string;

beforeAll(async () => {
  server = await startServer();
  session = await openSession();
  await session.context.route(
    (url) => !url.href.startsWith(server.url),
    (route) => route.abort(),
  );
  // Long tasks (> 50 ms) of the main thread, recorded from the first script on.
  await session.context.addInitScript(() => {
    const w = window as unknown as { __longTasks: { start: number; duration: number }[] };
    w.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) w.__longTasks.push({ start: e.startTime, duration: e.duration });
    }).observe({ type: 'longtask', buffered: true });
  });
  scratch = mkdtempSync(join(tmpdir(), 'ordavia-bench-'));
});

afterAll(async () => {
  await session?.close();
  await server?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

interface Block {
  start: number;
  duration: number;
}

const longTasks = () =>
  session.page.evaluate(() => (window as unknown as { __longTasks: Block[] }).__longTasks.splice(0));

function report(label: string, ms: number, blocks: Block[]) {
  const sorted = [...blocks].sort((a, b) => b.duration - a.duration);
  const total = blocks.reduce((s, b) => s + b.duration, 0);
  console.log(
    `${label.padEnd(34)} ${ms.toFixed(0).padStart(6)} ms   longest block ${(sorted[0]?.duration ?? 0).toFixed(0).padStart(5)} ms` +
      `   blocks > 50 ms: ${blocks.length} (${total.toFixed(0)} ms; ${sorted
        .slice(0, 4)
        .map((b) => b.duration.toFixed(0))
        .join(', ')})`,
  );
}

it('import of a 50 MB / 200000-feature file in Chromium', async () => {
  const path = join(scratch, 'bench.geojson');
  writeFileSync(path, generateCollection(MAX_IMPORT_FEATURES, MAX_IMPORT_BYTES));
  const size = statSync(path).size;
  console.log(`file: ${size} bytes (limit ${MAX_IMPORT_BYTES}), ${MAX_IMPORT_FEATURES} features`);

  const page = session.page;
  // A block of the main thread holds up every action of the automation too.
  page.setDefaultTimeout(600_000);
  await page.goto(server.url + '/');
  await page.evaluate(() =>
    localStorage.setItem('ordavia.settings', JSON.stringify({ basemap: 'osm', acceptedTerms: '2026-10-28' })),
  );
  await page.reload();
  await page.waitForSelector('.frame');
  await page.getByRole('tab', { name: 'Dữ liệu' }).click();
  await page.waitForTimeout(500);
  await longTasks();

  let t = Date.now();
  await page.locator('.ud-picker').setInputFiles(path);
  await page.waitForSelector('.ud-form', { timeout: 300_000 });
  report('read + validate + stats (preview)', Date.now() - t, await longTasks());
  console.log('  preview:', (await page.locator('.ud-stat-value').allTextContents()).join(' | '));

  await page.getByLabel('Nguồn dữ liệu (bắt buộc)').fill('Benchmark');
  await page.getByLabel(/Tôi có quyền sử dụng dữ liệu này/).check();
  await longTasks();
  t = Date.now();
  await page.getByRole('button', { name: 'Thêm vào bản đồ' }).click();
  await page.getByText('Đã thêm 200.000 đối tượng. Dữ liệu chỉ lưu trên thiết bị này.').waitFor({ timeout: 300_000 });
  report('add (store write + overlay)', Date.now() - t, await longTasks());

  // The map's own work on the overlay, until it is idle again.
  t = Date.now();
  await page.waitForFunction(
    () => {
      const map = (window as unknown as { __ordaviaE2E?: { map: { loaded(): boolean; getStyle(): { sources: object } } } })
        .__ordaviaE2E?.map;
      return !!map && map.loaded() && Object.keys(map.getStyle().sources).some((s) => s.startsWith('ov-user-'));
    },
    undefined,
    { timeout: 300_000, polling: 200 },
  );
  report('  then map idle with the overlay', Date.now() - t, await longTasks());

  t = Date.now();
  await page.reload();
  await page.waitForSelector('.frame');
  await page.getByRole('tab', { name: 'Dữ liệu' }).click();
  await page.getByText('1 lớp tự nhập, tổng 200.000 đối tượng.').waitFor({ timeout: 300_000 });
  report('reload until the list is loaded', Date.now() - t, await longTasks());
});
