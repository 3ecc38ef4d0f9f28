// Offline packs on the built web edition in Chromium: installing with progress
// and digest checks, cancelling, concurrent downloads, updates, the user's own
// basemap archive, and the service worker keeping the application usable
// without a network. Pack manifests and files are fixtures served by routes.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST, startServer, type Route, type StaticServer } from '../e2e/server';
import { openSession, type Session } from '../e2e/browser';

/** Polls until the expectation holds; generous, because the page shares a busy machine. */
const until = <T>(fn: () => T | Promise<T>) => expect.poll(fn, { timeout: 30_000, interval: 100 });

// ---------------------------------------------------------------- fixtures

/** Deterministic bytes of length n. */
function bytesOf(n: number, seed: number): Buffer {
  const b = Buffer.alloc(n);
  let x = seed * 2654435761 + 1;
  for (let i = 0; i < n; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    b[i] = x >>> 24;
  }
  return b;
}

/** A minimal valid PMTiles v3 archive (empty root directory) padded to `size` bytes. */
function pmtiles(size: number, version = 3): Buffer {
  const header = Buffer.alloc(127);
  header.write('PMTiles', 0, 'latin1');
  header[7] = version;
  const rootDir = Buffer.from([0]); // no entries
  const meta = Buffer.from('{}');
  const u64 = (at: number, v: number) => header.writeBigUInt64LE(BigInt(v), at);
  u64(8, 127); // root directory offset
  u64(16, rootDir.length);
  u64(24, 127 + rootDir.length); // metadata
  u64(32, meta.length);
  u64(40, 127 + rootDir.length + meta.length); // leaf directories
  u64(48, 0);
  u64(56, 127 + rootDir.length + meta.length); // tile data
  u64(64, 0);
  header[96] = 1; // clustered
  header[97] = 1; // internal compression: none
  header[98] = 2; // tile compression: gzip
  header[99] = 1; // MVT
  header[100] = 0;
  header[101] = 14;
  const e7 = (at: number, v: number) => header.writeInt32LE(Math.round(v * 1e7), at);
  e7(102, 105.28);
  e7(106, 20.56);
  e7(110, 106.02);
  e7(114, 21.39);
  header[118] = 12;
  e7(119, 105.8342);
  e7(123, 21.0278);
  const body = Buffer.concat([header, rootDir, meta]);
  return Buffer.concat([body, Buffer.alloc(size - body.length)]);
}

interface FxFile {
  path: string;
  body: Buffer;
  /** Served instead of `body` (the manifest still declares `body`'s digest). */
  served?: Buffer;
  /** When set, half the body is sent, then the rest once the gate opens. */
  gate?: Gate;
  /** When set, half the body is sent, then the connection is cut. */
  cut?: boolean;
}

interface Gate {
  open(): void;
  opened: Promise<void>;
  /** Resolves once the first half of the body has been sent. */
  started: Promise<void>;
  markStarted(): void;
}

function gate(): Gate {
  let open!: () => void;
  let markStarted!: () => void;
  const opened = new Promise<void>((ok) => (open = ok));
  const started = new Promise<void>((ok) => (markStarted = ok));
  return { open, opened, started, markStarted };
}

interface FxPack {
  id: string;
  title: string;
  version: string;
  files: FxFile[];
}

const sha = (b: Buffer) => createHash('sha256').update(b).digest('hex');

function manifestOf(packs: FxPack[]) {
  return {
    generatedAt: '2026-10-28T14:21:34.627Z',
    packs: packs.map((p) => ({
      id: p.id,
      title: p.title,
      description: `Gói thử ${p.id}.`,
      version: p.version,
      builtAt: '2026-10-28',
      license: 'ODbL · © OpenStreetMap',
      files: p.files.map((f) => ({ path: f.path, bytes: f.body.length, sha256: sha(f.body) })),
    })),
  };
}

// ---------------------------------------------------------------- harness

// Each test starts a browser and the whole application (map included).
vi.setConfig({ testTimeout: 180_000 });

let server: StaticServer;
let packs: FxPack[] = [];
/** Full request addresses (with query) of fixture files, in arrival order. */
let fileRequests: string[] = [];
const sessions: Session[] = [];
const gates: Gate[] = [];

beforeAll(async () => {
  server = await startServer();
  server.routes.push(async (req: IncomingMessage, res: ServerResponse, path: string) => {
    if (path === '/data/packs.json') {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-cache' });
      res.end(JSON.stringify(manifestOf(packs)));
      return true;
    }
    const file = packs.flatMap((p) => p.files).find((f) => '/' + f.path === path);
    if (!file) return false;
    fileRequests.push(req.url ?? path);
    const body = file.served ?? file.body;
    res.writeHead(200, { 'Content-Type': 'application/x-fixture', 'Content-Length': body.length });
    if (file.cut) {
      res.write(body.subarray(0, Math.floor(body.length / 2)), () => res.destroy());
      return true;
    }
    if (!file.gate) {
      res.end(body);
      return true;
    }
    const half = Math.floor(body.length / 2);
    res.write(body.subarray(0, half));
    file.gate.markStarted();
    await Promise.race([file.gate.opened, new Promise((ok) => res.once('close', ok))]);
    if (!res.destroyed) res.end(body.subarray(half));
    return true;
  });
});

afterEach(async () => {
  for (const g of gates.splice(0)) g.open();
  for (const s of sessions.splice(0)) await s.close();
  fileRequests = [];
});

afterAll(async () => {
  await server.close();
});

function slowGate(): Gate {
  const g = gate();
  gates.push(g);
  return g;
}

async function open(storage: Record<string, string> = {}): Promise<{ page: Page; session: Session }> {
  const session = await openSession();
  sessions.push(session);
  const { page } = session;
  page.on('dialog', (d) => void d.accept());
  // Storage is prepared before the application's scripts run, once per session.
  await page.addInitScript((entries) => {
    if (sessionStorage.getItem('fixture-storage')) return;
    sessionStorage.setItem('fixture-storage', '1');
    localStorage.clear();
    // The notice stays out of the way; everything else starts empty.
    localStorage.setItem('ordavia.settings', JSON.stringify({ acceptedTerms: '9999-12-31' }));
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, storage);
  await page.goto(server.url + '/');
  await page.waitForSelector('.frame', { timeout: 60_000 });
  return { page, session };
}

async function openOffline(page: Page) {
  await page.getByRole('tab', { name: 'Ngoại tuyến' }).click();
  await page.locator('[data-pack]').first().waitFor();
}

const row = (page: Page, id: string) => page.locator(`[data-pack="${id}"]`);
const toasts = (page: Page) => page.locator('.toasts').innerText();
const installed = (page: Page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem('ordavia.installedPacks') ?? '[]') as { id: string; version: string }[]);

/** Which of the paths have an entry in the pack cache (exact keys). */
const cached = (page: Page, paths: string[]) =>
  page.evaluate(async (ps) => {
    const cache = await caches.open('ordavia-packs-v1');
    return Promise.all(ps.map(async (p) => !!(await cache.match('/' + p))));
  }, paths);

// ---------------------------------------------------------------- tests

describe('installing packs', () => {
  it('downloads with progress and the version query, checks digests, stores with headers and records the pack', async () => {
    const slow = slowGate();
    packs = [
      {
        id: 'reference',
        title: 'Lớp hiện trạng tham khảo',
        version: '7bdefc71',
        files: [
          { path: 'data/ref/wards.geojson', body: bytesOf(300_000, 1), gate: slow },
          { path: 'data/ref/metro.geojson', body: bytesOf(20_000, 2) },
        ],
      },
      { id: 'bad', title: 'Gói lỗi', version: '00000001', files: [
        { path: 'data/fx/good-1.bin', body: bytesOf(1000, 3) },
        { path: 'data/fx/bad-2.bin', body: bytesOf(1000, 4), served: bytesOf(1000, 5) },
      ] },
    ];
    const { page } = await open();
    await openOffline(page);
    expect(await page.getByTestId('packs-total').innerText()).toBe('Tổng dung lượng các gói: 314,5 KB.');

    await row(page, 'reference').getByRole('button', { name: 'Tải về' }).click();
    await slow.started;
    const bar = row(page, 'reference').getByRole('progressbar');
    await until(async () => Number(await bar.getAttribute('aria-valuenow'))).toBeGreaterThan(0);
    const percent = await bar.getAttribute('aria-valuenow');
    expect(await row(page, 'reference').getByRole('button', { name: /^Dừng \(\d+%\)$/ }).innerText()).toBe(`Dừng (${percent}%)`);
    expect(await page.getByRole('button', { name: /Tải tất cả/ }).isDisabled()).toBe(true);
    slow.open();

    await until(() => row(page, 'reference').locator('.ly-badge').innerText()).toBe('Đã lưu');
    expect(await toasts(page)).toContain('Đã lưu “Lớp hiện trạng tham khảo” trên thiết bị.');
    // (The application itself also reads the reference files, without a version query.)
    expect(fileRequests.filter((u) => u.includes('?v='))).toEqual([
      '/data/ref/wards.geojson?v=7bdefc71',
      '/data/ref/metro.geojson?v=7bdefc71',
    ]);
    const entry = await page.evaluate(async () => {
      const res = await (await caches.open('ordavia-packs-v1')).match('/data/ref/wards.geojson');
      return res && {
        type: res.headers.get('Content-Type'),
        length: res.headers.get('Content-Length'),
        version: res.headers.get('X-Pack-Version'),
        size: (await res.arrayBuffer()).byteLength,
      };
    });
    expect(entry).toEqual({ type: 'application/x-fixture', length: '300000', version: '7bdefc71', size: 300000 });
    expect(await installed(page)).toMatchObject([{ id: 'reference', version: '7bdefc71', bytes: 320000 }]);
    expect(await row(page, 'reference').getByRole('button', { name: 'Xóa' }).isVisible()).toBe(true);

    // Wrong bytes: the mismatch message, and not even the good first file is stored.
    await row(page, 'bad').getByRole('button', { name: 'Tải về' }).click();
    await until(() => toasts(page)).toContain('Gói “Gói lỗi” tải về bị hỏng (sai mã kiểm tra) nên chưa được lưu. Hãy tải lại gói.');
    expect(await cached(page, ['data/fx/good-1.bin', 'data/fx/bad-2.bin'])).toEqual([false, false]);
    expect((await installed(page)).map((r) => r.id)).toEqual(['reference']);
    expect(await row(page, 'bad').getAttribute('data-state')).toBe('not-installed');

    // Removal asks first (accepted here), deletes the entries and the record.
    await row(page, 'reference').getByRole('button', { name: 'Xóa' }).click();
    await until(() => toasts(page)).toContain('Đã xóa gói.');
    expect(await cached(page, ['data/ref/wards.geojson', 'data/ref/metro.geojson'])).toEqual([false, false]);
    expect(await installed(page)).toEqual([]);
  });

  it('cancelling during the third file stores nothing; two downloads at once stop independently', async () => {
    const third = slowGate();
    const otherSlow = slowGate();
    const basemapFiles = [1, 2, 3, 4].map((i) => ({
      path: `fonts/Noto Sans Regular/${i}.pbf`,
      body: bytesOf(100_000, 10 + i),
      gate: i === 3 ? third : undefined,
    }));
    packs = [
      { id: 'basemap', title: 'Bản đồ nền Hà Nội', version: '96bea1d0', files: basemapFiles },
      { id: 'gazetteer', title: 'Gói tìm kiếm địa chỉ', version: '605f541c', files: [
        { path: 'data/fx/gazetteer.bin', body: bytesOf(200_000, 20), gate: otherSlow },
      ] },
    ];
    const { page } = await open();
    await openOffline(page);

    await row(page, 'basemap').getByRole('button', { name: 'Tải về' }).click();
    await row(page, 'gazetteer').getByRole('button', { name: 'Tải về' }).click();
    await Promise.all([third.started, otherSlow.started]);
    expect(fileRequests.filter((u) => u.startsWith('/fonts/'))).toHaveLength(3);

    // "Dừng" on the basemap row stops only the basemap.
    await row(page, 'basemap').getByRole('button', { name: /^Dừng/ }).click();
    await until(() => row(page, 'basemap').getByRole('button', { name: 'Tải về' }).isVisible()).toBe(true);
    expect(await row(page, 'basemap').getByRole('progressbar').count()).toBe(0);
    expect(await row(page, 'gazetteer').getByRole('button', { name: /^Dừng/ }).isVisible()).toBe(true);
    expect(await cached(page, basemapFiles.map((f) => f.path))).toEqual([false, false, false, false]);
    expect(await installed(page)).toEqual([]);

    otherSlow.open();
    await until(() => row(page, 'gazetteer').locator('.ly-badge').innerText()).toBe('Đã lưu');
    expect(await installed(page)).toMatchObject([{ id: 'gazetteer' }]);
    expect(await row(page, 'basemap').getAttribute('data-state')).toBe('not-installed');
    // The cancellation showed nothing.
    expect(await toasts(page)).not.toMatch(/Bản đồ nền|thất bại|AbortError/);
  });

  it('a download goes on while another tab is shown; back on the offline tab it shows progress and stops', async () => {
    const slow = slowGate();
    const files = [
      { path: 'data/fx/away-1.bin', body: bytesOf(200_000, 40), gate: slow },
      { path: 'data/fx/away-2.bin', body: bytesOf(50_000, 41) },
    ];
    packs = [{ id: 'reference', title: 'Lớp hiện trạng tham khảo', version: '33333333', files }];
    const { page } = await open();
    await openOffline(page);
    await row(page, 'reference').getByRole('button', { name: 'Tải về' }).click();
    await slow.started;
    await until(async () => Number(await row(page, 'reference').getByRole('progressbar').getAttribute('aria-valuenow'))).toBeGreaterThan(0);

    // Away to another tab (the offline tab is taken off the page) and back.
    await page.getByRole('tab', { name: 'Cài đặt' }).click();
    await until(() => page.locator('[data-pack]').count()).toBe(0);
    await openOffline(page);
    const bar = row(page, 'reference').getByRole('progressbar');
    expect(Number(await bar.getAttribute('aria-valuenow'))).toBeGreaterThan(0);

    await row(page, 'reference').getByRole('button', { name: /^Dừng \(\d+%\)$/ }).click();
    await until(() => row(page, 'reference').getByRole('button', { name: 'Tải về' }).isVisible()).toBe(true);
    expect(await bar.count()).toBe(0);
    slow.open();
    expect(await cached(page, files.map((f) => f.path))).toEqual([false, false]);
    expect(await installed(page)).toEqual([]);
    expect(fileRequests.filter((u) => u.includes('away-2'))).toEqual([]);
  });

  it('a new version shows "Có bản mới" and download-all fetches only that pack', async () => {
    const v1 = { id: 'reference', title: 'Lớp hiện trạng tham khảo', version: '11111111', files: [
      { path: 'data/ref/landmarks.geojson', body: bytesOf(5000, 30) },
    ] };
    const other = { id: 'gazetteer', title: 'Gói tìm kiếm địa chỉ', version: '605f541c', files: [
      { path: 'data/fx/g.bin', body: bytesOf(5000, 31) },
    ] };
    packs = [v1, other];
    const { page } = await open();
    await openOffline(page);
    await page.getByRole('button', { name: /Tải tất cả để dùng ngoại tuyến/ }).click();
    await until(() => page.getByRole('button', { name: /Tải tất cả/ }).count()).toBe(0);
    expect(await page.getByTestId('packs-total').innerText()).toMatch(/^Tổng dung lượng các gói: .+\.$/);

    packs = [{ ...v1, version: '22222222', files: [{ path: 'data/ref/landmarks.geojson', body: bytesOf(6000, 32) }] }, other];
    await page.reload();
    await openOffline(page);
    expect(await row(page, 'reference').locator('.ly-badge').innerText()).toBe('Có bản mới');
    expect(await row(page, 'reference').getByRole('button', { name: 'Cập nhật' }).isVisible()).toBe(true);
    expect(await row(page, 'gazetteer').locator('.ly-badge').innerText()).toBe('Đã lưu');

    fileRequests = [];
    await page.getByRole('button', { name: /Tải tất cả để dùng ngoại tuyến/ }).click();
    await until(() => row(page, 'reference').locator('.ly-badge').innerText()).toBe('Đã lưu');
    expect(fileRequests.filter((u) => u.includes('?v='))).toEqual(['/data/ref/landmarks.geojson?v=22222222']);
    expect((await installed(page)).find((r) => r.id === 'reference')?.version).toBe('22222222');
    // The stored file is the new one, even though a service worker may answer pack addresses.
    const size = await page.evaluate(async () =>
      (await (await caches.open('ordavia-packs-v1')).match('/data/ref/landmarks.geojson'))!.arrayBuffer().then((b) => b.byteLength),
    );
    expect(size).toBe(6000);
  });
});

describe('failures while installing', () => {
  it('a cut connection and a full quota are told in Vietnamese with what to do, and store nothing', async () => {
    packs = [
      {
        id: 'cut',
        title: 'Gói đứt mạng',
        version: '00000002',
        files: [
          { path: 'data/fx/cut-1.bin', body: bytesOf(2000, 6) },
          { path: 'data/fx/cut-2.bin', body: bytesOf(400_000, 7), cut: true },
        ],
      },
      { id: 'basemap', title: 'Bản đồ nền', version: '00000003', files: [{ path: 'data/fx/big.pmtiles', body: bytesOf(3_000_000, 8) }] },
    ];
    const { page, session } = await open();
    await openOffline(page);

    await row(page, 'cut').getByRole('button', { name: 'Tải về' }).click();
    await until(() => toasts(page)).toContain('Mất kết nối khi tải gói “Gói đứt mạng”. Hãy kiểm tra mạng rồi thử lại.');
    expect(await cached(page, ['data/fx/cut-1.bin', 'data/fx/cut-2.bin'])).toEqual([false, false]);

    // The origin's storage quota, made smaller than the pack: the store refuses the write.
    const cdp = await session.context.newCDPSession(page);
    await cdp.send('Storage.overrideQuotaForOrigin', { origin: server.url, quotaSize: 1_000_000 });
    await row(page, 'basemap').getByRole('button', { name: 'Tải về' }).click();
    await until(() => toasts(page)).toContain(
      'Thiết bị không còn đủ chỗ lưu gói “Bản đồ nền”. Hãy xóa bớt gói hoặc dữ liệu rồi thử lại.',
    );
    expect(await cached(page, ['data/fx/big.pmtiles'])).toEqual([false]);
    expect(await installed(page)).toEqual([]);
    expect(await toasts(page)).not.toMatch(/network|quota|exceeded/i);
  });
});

describe('the gazetteer pack', () => {
  it('reopens the search database from the pack cache after installing', async () => {
    // The plain address fails, so only the pack cache can bring the search to "ready".
    const unreachable: Route = (_req, res, path) => {
      if (path !== '/data/gazetteer-hanoi.dbz') return false;
      res.writeHead(404).end();
      return true;
    };
    const gazetteer = readFileSync(join(DIST, 'data/gazetteer-hanoi.dbz'));
    packs = [{ id: 'gazetteer', title: 'Gói tìm kiếm địa chỉ', version: '605f541c', files: [
      { path: 'data/gazetteer-hanoi.dbz', body: gazetteer },
    ] }];
    const withVersion: Route = (req, res, path) => (req.url?.includes('?v=') ? false : unreachable(req, res, path));
    server.routes.unshift(withVersion);
    try {
      const { page } = await open();
      const status = page.locator('.search-status');
      await until(() => status.innerText()).toContain('Chưa mở được gói địa danh');

      await openOffline(page);
      await row(page, 'gazetteer').getByRole('button', { name: 'Tải về' }).click();
      await until(() => row(page, 'gazetteer').locator('.ly-badge').innerText()).toBe('Đã lưu');
      await page.getByRole('tab', { name: 'Tìm kiếm' }).click();
      await until(() => status.innerText()).toMatch(/^Gói địa danh: [\d.]+ mục/);
    } finally {
      server.routes.splice(server.routes.indexOf(withVersion), 1);
    }
  });
});

describe('install prompt', () => {
  it('holds the announcement, offers the install action, and forgets it once used', async () => {
    packs = [];
    const session = await openSession();
    sessions.push(session);
    const { page } = session;
    // Only the test's own announcement reaches the application.
    await page.addInitScript(() => {
      window.addEventListener(
        'beforeinstallprompt',
        (e) => { if (!(e as Event & { fixture?: boolean }).fixture) e.stopImmediatePropagation(); },
        true,
      );
      localStorage.setItem('ordavia.settings', JSON.stringify({ acceptedTerms: '9999-12-31' }));
    });
    await page.goto(server.url + '/');
    await page.waitForSelector('.frame', { timeout: 60_000 });
    await page.getByRole('tab', { name: 'Ngoại tuyến' }).click();
    const action = page.getByRole('button', { name: 'Cài ứng dụng lên thiết bị' });
    expect(await action.count()).toBe(0);
    // No manifest pack list, and the missing-manifest line is absent: the (empty) manifest was read.
    expect(await page.getByTestId('no-manifest').count()).toBe(0);

    const held = await page.evaluate(() => {
      const w = window as unknown as { prompted: number };
      w.prompted = 0;
      const e = Object.assign(new Event('beforeinstallprompt', { cancelable: true }), {
        fixture: true,
        prompt: () => { w.prompted++; return Promise.resolve(); },
      });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    });
    expect(held).toBe(true);
    await action.click();
    expect(await page.evaluate(() => (window as unknown as { prompted: number }).prompted)).toBe(1);
    await until(() => action.count()).toBe(0);
  });
});

describe('own basemap archive', () => {
  it('refuses version 2, accepts version 3 and takes precedence over the basemap pack until removed', async () => {
    packs = [{ id: 'basemap', title: 'Bản đồ nền Hà Nội', version: '96bea1d0', files: [
      { path: 'packs/hanoi-basemap.pmtiles', body: pmtiles(3000) },
    ] }];
    const { page } = await open({ 'ordavia.settings': JSON.stringify({ acceptedTerms: '9999-12-31', basemap: 'offline' }) });
    const archiveUrl = () =>
      page.evaluate(() => {
        const map = (window as unknown as { __ordaviaE2E?: { map: { getStyle(): { sources: Record<string, { url?: string }> } } } }).__ordaviaE2E?.map;
        try {
          return Object.values(map?.getStyle()?.sources ?? {}).map((s) => s.url).find((u) => u?.startsWith('pmtiles://')) ?? null;
        } catch {
          return null;
        }
      });
    await openOffline(page);
    await row(page, 'basemap').getByRole('button', { name: 'Tải về' }).click();
    await until(() => row(page, 'basemap').locator('.ly-badge').innerText()).toBe('Đã lưu');
    await until(archiveUrl).toContain('3000');

    const picker = page.getByTestId('basemap-picker');
    await picker.setInputFiles({ name: 'v2.pmtiles', mimeType: 'application/octet-stream', buffer: pmtiles(2000, 2) });
    await until(() => toasts(page)).toContain('Tệp không phải PMTiles phiên bản 3.');
    expect(await cached(page, ['packs/user-basemap.pmtiles'])).toEqual([false]);

    await picker.setInputFiles({ name: 'mine.pmtiles', mimeType: 'application/octet-stream', buffer: pmtiles(2000) });
    await until(() => toasts(page)).toContain('Đã lưu bản đồ nền riêng.');
    expect(await page.getByTestId('user-basemap').innerText()).toBe('Đang dùng tệp riêng · 2,0 KB');
    await until(archiveUrl).toContain('2000');
    const stored = await page.evaluate(async () => {
      const res = (await (await caches.open('ordavia-packs-v1')).match('/packs/user-basemap.pmtiles'))!;
      return [res.headers.get('Content-Type'), res.headers.get('Content-Length')];
    });
    expect(stored).toEqual(['application/vnd.pmtiles', '2000']);

    await page.getByRole('button', { name: 'Gỡ', exact: true }).click();
    await until(() => page.getByRole('button', { name: /Mở tệp \.pmtiles/ }).isVisible()).toBe(true);
    await until(archiveUrl).toContain('3000');
  });
});

describe('web edition without a network', () => {
  it('starts from the service worker, serves installed pack files and answers others with 504', async () => {
    packs = [
      { id: 'reference', title: 'Lớp hiện trạng tham khảo', version: '7bdefc71', files: [
        { path: 'data/ref/red-river.geojson', body: bytesOf(9964, 40) },
      ] },
      { id: 'gazetteer', title: 'Gói tìm kiếm địa chỉ', version: '605f541c', files: [
        { path: 'data/fx/never.bin', body: bytesOf(100, 41) },
      ] },
    ];
    const { page, session } = await open();
    await page.waitForFunction(() => !!navigator.serviceWorker?.controller, null, { timeout: 30_000 });
    await openOffline(page);
    expect(await page.getByTestId('offline-ready').innerText()).toBe('Sẵn sàng');
    await row(page, 'reference').getByRole('button', { name: 'Tải về' }).click();
    await until(() => row(page, 'reference').locator('.ly-badge').innerText()).toBe('Đã lưu');

    // One reload while online, as the panel advises: the manifest now passes
    // through the service worker, which keeps a copy.
    await page.reload();
    await page.waitForSelector('.frame', { timeout: 60_000 });
    await session.context.setOffline(true);
    await page.reload();
    await page.waitForSelector('.frame', { timeout: 60_000 });
    const answers = await page.evaluate(async () => {
      const get = async (url: string) => {
        const res = await fetch(url);
        return { status: res.status, statusText: res.statusText, size: (await res.arrayBuffer()).byteLength };
      };
      const manifest = await fetch('/data/packs.json').then((r) => r.json());
      const other = await fetch('/data/elsewhere/packs.json').then((r) => r.json());
      return {
        installed: await get('/data/ref/red-river.geojson?v=7bdefc71'),
        missing: await get('/data/fx/never.bin'),
        manifestPacks: manifest.packs.length,
        other,
      };
    });
    expect(answers.installed).toEqual({ status: 200, statusText: '', size: 9964 });
    expect(answers.missing).toMatchObject({ status: 504, statusText: 'Offline', size: 0 });
    // The manifest read while online was kept; one never read falls back to an empty list.
    expect(answers.manifestPacks).toBe(2);
    expect(answers.other).toEqual({ generatedAt: '', packs: [] });

    await openOffline(page);
    expect(await row(page, 'reference').locator('.ly-badge').innerText()).toBe('Đã lưu');
    expect(await row(page, 'gazetteer').getByRole('button', { name: 'Tải về' }).isDisabled()).toBe(true);
    await session.context.setOffline(false);
  });
});
