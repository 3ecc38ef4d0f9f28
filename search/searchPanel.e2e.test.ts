// The search tab on the built web edition in Chromium, with the real
// gazetteer and reference layers: typed addresses, coordinates, merging,
// Enter, the automatic repeat when the gazetteer opens, camera moves, and the
// online search against a local stand-in for the service.
import { readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startServer, type StaticServer } from '../e2e/server';
import { openSession, type Session } from '../e2e/browser';

let server: StaticServer;
let session: Session;

beforeAll(async () => {
  server = await startServer(process.env.ORDAVIA_DIST);
  session = await openSession();
});

afterAll(async () => {
  await session?.close();
  await server?.close();
});

async function open(
  options: { gazetteerGate?: Promise<void>; gazetteerBytes?: Buffer; setup?: (page: Page) => Promise<void> } = {},
): Promise<Page> {
  for (const old of session.context.pages()) await old.close();
  server.routes.length = 0;
  if (options.gazetteerBytes) {
    const body = options.gazetteerBytes;
    server.routes.push((_req, res, path) => {
      if (path !== '/data/gazetteer-hanoi.dbz') return false;
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(body);
      return true;
    });
  }
  if (options.gazetteerGate) {
    const gate = options.gazetteerGate;
    server.routes.push(async (_req, _res, path) => {
      if (path === '/data/gazetteer-hanoi.dbz') await gate;
      return false;
    });
  }
  const page = await session.context.newPage();
  // Every text the panel sends to the search worker, in order.
  await page.addInitScript(() => {
    const sent: string[] = [];
    (window as unknown as { __searchTexts: string[] }).__searchTexts = sent;
    const post = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function (this: Worker, message: unknown, ...rest: unknown[]) {
      const m = message as { type?: string; text?: string } | null;
      if (m?.type === 'search') sent.push(String(m.text));
      return (post as (...a: unknown[]) => void).call(this, message, ...rest);
    } as typeof post;
  });
  await options.setup?.(page);
  await page.goto(server.url + '/');
  await page.waitForSelector('.search-panel');
  return page;
}

const box = (page: Page) => page.getByRole('searchbox', { name: 'Tìm kiếm địa chỉ' });
const rows = (page: Page) => page.locator('.search-row');
const titles = (page: Page) => page.locator('.search-row-title').allTextContents();
const ready = (page: Page) => page.waitForSelector('.search-status:has-text("SQLite FTS5")');
const searchTexts = (page: Page) => page.evaluate(() => (window as unknown as { __searchTexts: string[] }).__searchTexts);
/** Resolves after every page timer due within `ms` from now has run (timers of equal or shorter delay set earlier fire first). */
const pageTimersPast = (page: Page, ms: number) => page.evaluate((delay) => new Promise<void>((done) => setTimeout(done, delay)), ms);
const camera = (page: Page) =>
  page.evaluate(() => {
    const map = (window as unknown as { __ordaviaE2E: { map: { getZoom(): number; getCenter(): { lng: number; lat: number } } } }).__ordaviaE2E.map;
    return { zoom: map.getZoom(), center: map.getCenter() };
  });

/** Waits until the map has no camera animation running. */
const settled = (page: Page) =>
  page.waitForFunction(() => !(window as unknown as { __ordaviaE2E: { map: { isMoving(): boolean } } }).__ordaviaE2E.map.isMoving());

describe('search panel', () => {
  it('finds an alley of the data, parses on every keystroke and explains the chosen row', async () => {
    const page = await open();
    await ready(page);
    await box(page).fill('5');
    await expect.poll(() => page.locator('.search-parse').textContent()).toBe('Hiểu là: số 5');
    // One character never searches: the typing pause has run out, and nothing was sent.
    await pageTimersPast(page, 300);
    expect(await searchTexts(page)).toEqual([]);
    expect(await rows(page).count()).toBe(0);
    expect(await page.locator('.search-none').count()).toBe(0);
    // Punctuation alone: a line that says there is nothing to search and what to type; no search.
    for (const typed of ['%', '"":)']) {
      await box(page).fill(typed);
      await expect.poll(() => page.locator('.search-nothing').textContent()).toBe(
        `“${typed}” không có chữ hay số nào để tìm. Hãy gõ số nhà, tên đường, ngõ, phường/xã, địa danh hoặc tọa độ, có dấu hay không dấu đều được.`,
      );
      await pageTimersPast(page, 300);
      expect(await page.locator('.search-none, .search-parse, .search-online').count()).toBe(0);
    }
    expect(await searchTexts(page)).toEqual([]);

    await box(page).fill('ngo 100 doi can');
    await expect.poll(() => titles(page)).toContain('Ngõ 100 Đội Cấn');
    expect(await page.locator('.search-parse').textContent()).toBe('Hiểu là: ngõ 100 · đường/địa danh “doi can”');
    expect(await page.locator('.search-count').textContent()).toMatch(/^\d+ kết quả · \d+ ms$/);
    await rows(page).filter({ hasText: 'Ngõ 100 Đội Cấn' }).first().click();
    const chosen = page.locator('.search-row.selected');
    await expect.poll(() => chosen.locator('.search-row-note').textContent()).toMatch(/ Nguồn: OpenStreetMap\.$/);
  });

  it('answers everyday queries from the built gazetteer with the right first row', async () => {
    const page = await open();
    await ready(page);
    const kimMa = 'Phường Kim Mã (cũ) nay thuộc Phường Ba Đình, Phường Ngọc Hà, Phường Giảng Võ';
    const cauGiay =
      'Phường Nghĩa Đô, Phường Cầu Giấy, Phường Yên Hòa, Phường Ngọc Hà, Phường Tây Hồ, Phường Thanh Xuân,' +
      ' Phường Từ Liêm, Phường Phú Diễn, Phường Đại Mỗ';
    const sonTay = 'Phường Sơn Tây, Phường Tùng Thiện, Xã Đoài Phương, Xã Hòa Lạc';
    const cases: { typed: string; first: string; note?: string; parse: string }[] = [
      { typed: 'Ga Hà Nội', first: 'Ga Hà Nội', parse: 'đường/địa danh “ga ha noi”' },
      // An old ward: its new wards, and the parse line from the worker says where it went.
      {
        typed: 'phường Kim Mã',
        first: 'Phường Ba Đình',
        note: kimMa,
        parse: 'Phường Kim Mã (cũ) → nay thuộc Phường Ba Đình, Phường Ngọc Hà, Phường Giảng Võ',
      },
      // The address row carries the name of the shop at that number.
      { typed: '12 Hàng Điếu', first: '12 Phố Hàng Điếu (Dong Phu)', parse: 'số 12 · đường/địa danh “hang dieu”' },
      // An address in an old ward: searched in the new wards that took it, as the parse line says.
      {
        typed: '12 Hàng Điếu, phường Cửa Đông',
        first: '12 Phố Hàng Điếu (Dong Phu)',
        parse:
          'số 12 · đường/địa danh “hang dieu” · Phường Cửa Đông (cũ) → nay thuộc Phường Ba Đình, Phường Hoàn Kiếm' +
          ' · chỉ tìm trong Phường Ba Đình, Phường Hoàn Kiếm',
      },
      { typed: 'Hồ Văn', first: 'Hồ Văn', parse: 'đường/địa danh “ho van”' },
      // An old district alone: the new wards that took it, those that took most of it first.
      {
        typed: 'quận Cầu Giấy',
        first: 'Phường Nghĩa Đô',
        note: `Quận Cầu Giấy (cũ) nay thuộc ${cauGiay}`,
        parse: `Quận Cầu Giấy (cũ) → nay thuộc ${cauGiay}`,
      },
      {
        typed: 'thi xa son tay',
        first: 'Phường Sơn Tây',
        note: `Thị xã Sơn Tây (cũ) nay thuộc ${sonTay}`,
        parse: `Thị xã Sơn Tây (cũ) → nay thuộc ${sonTay}`,
      },
      // An address in an old district: searched in its new wards, as the parse line says.
      {
        typed: '12 Hàng Điếu, quận Hoàn Kiếm',
        first: '12 Phố Hàng Điếu (Dong Phu)',
        parse:
          'số 12 · đường/địa danh “hang dieu” · Quận Hoàn Kiếm (cũ) → chỉ tìm trong Phường Hoàn Kiếm, Phường Cửa Nam,' +
          ' Phường Ba Đình, Phường Hồng Hà, Phường Văn Miếu - Quốc Tử Giám',
      },
    ];
    for (const c of cases) {
      await box(page).fill(c.typed);
      await expect.poll(async () => (await titles(page))[0], { timeout: 15_000 }).toBe(c.first);
      await expect.poll(() => page.locator('.search-parse').textContent()).toBe(`Hiểu là: ${c.parse}`);
      if (c.note) expect(await rows(page).first().locator('.result-badge').getAttribute('title')).toBe(c.note);
    }
  });

  it('gives one exact row for a typed coordinate and no online button', async () => {
    const page = await open();
    await box(page).fill('21.0287, 105.8525');
    await expect.poll(() => rows(page).count()).toBe(1);
    expect(await titles(page)).toEqual(['21.028700, 105.852500']);
    expect(await page.locator('.result-badge').first().textContent()).toBe('Chính xác');
    expect(await page.locator('.result-badge').first().getAttribute('title')).toBe('Vị trí đúng theo tọa độ bạn nhập.');
    expect(await page.locator('.search-online').count()).toBe(0);
    await rows(page).first().click();
    await settled(page);
    const { zoom, center } = await camera(page);
    expect(zoom).toBeCloseTo(17, 1);
    expect(center.lat).toBeCloseTo(21.0287, 4);
  });

  it('shows layer results while the gazetteer loads and refreshes by itself when it is ready', async () => {
    let release: () => void = () => {};
    const gate = new Promise<void>((r) => (release = r));
    const page = await open({ gazetteerGate: gate });
    // The metro layer is shown at start, so its features are searchable before the gazetteer opens.
    await page.waitForSelector('.search-status:has-text("Đang mở gói địa danh")');
    await box(page).fill('Cát Linh');
    await expect.poll(() => rows(page).count()).toBeGreaterThan(0);
    const before = await page.locator('.search-row .search-row-subtitle').allTextContents();
    expect(before.every((s) => !s.startsWith('Đường phố'))).toBe(true);
    release();
    await ready(page);
    await expect.poll(async () => (await page.locator('.search-row-subtitle').allTextContents()).some((s) => s.startsWith('Đường phố'))).toBe(true);
  });

  it('with no basemap reachable, a query typed at once opens the gazetteer, says it is loading, then answers', async () => {
    let release: () => void = () => {};
    const gate = new Promise<void>((r) => (release = r));
    let asked = false;
    const page = await open({
      setup: async (p) => {
        // A network that reaches no tile server, and no basemap pack: the first map never settles.
        await p.route((url) => !url.href.startsWith(server.url), (route) => route.abort('internetdisconnected'));
        // The gazetteer is held at the server until the loading state has been seen.
        server.routes.push(async (_req, _res, path) => {
          if (path !== '/data/gazetteer-hanoi.dbz') return false;
          asked = true;
          await gate;
          return false;
        });
        // Every "no results" line the panel ever shows.
        await p.addInitScript(() => {
          const seen: string[] = [];
          (window as unknown as { __noneSeen: string[] }).__noneSeen = seen;
          new MutationObserver(() => {
            for (const n of document.querySelectorAll('.search-none')) seen.push(n.textContent ?? '');
          }).observe(document, { childList: true, subtree: true, characterData: true });
        });
      },
    });
    try {
      await box(page).fill('Hàng Bạc');
      await page.locator('.search-status').filter({ hasText: 'Đang mở gói địa danh…' }).waitFor();
      await page.locator('.search-pending').filter({ hasText: 'Kết quả từ gói địa danh cho “Hàng Bạc” sẽ hiện ngay khi gói mở xong.' }).waitFor();
      await expect.poll(() => asked).toBe(true);
      // The search ran meanwhile (the typing pause is past) and said nothing false.
      await pageTimersPast(page, 300);
      expect(await searchTexts(page)).toContain('Hàng Bạc');
      expect(await page.locator('.search-none').count()).toBe(0);
    } finally {
      release();
    }
    await expect.poll(() => titles(page), { timeout: 15_000 }).toContain('Phố Hàng Bạc');
    // Answered while the first map still has not settled: the gazetteer did not wait for it.
    expect(await page.locator('.frame.starting').count()).toBe(1);
    expect(await page.locator('.search-pending').count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __noneSeen: string[] }).__noneSeen)).toEqual([]);
  });

  it('Enter selects the first row of the list shown while the new search runs', async () => {
    const page = await open();
    await ready(page);
    await box(page).fill('ngo 100 doi can');
    await expect.poll(() => rows(page).count()).toBeGreaterThan(0);
    expect((await titles(page))[0]).toBe('Ngõ 100 Đội Cấn');
    await box(page).fill('Kim Mã');
    await box(page).press('Enter');
    await expect.poll(() => titles(page)).toContain('Phố Kim Mã');
    await settled(page);
    // The camera went to the alley (the first row before this search), not to the new list.
    const { center } = await camera(page);
    expect(center.lng).toBeCloseTo(105.8293, 2);
    expect(center.lat).toBeCloseTo(21.034, 2);
    expect(await page.locator('.maplibregl-marker').count()).toBe(1);
  });

  it('says so when the search engine fails, instead of claiming there are no results', async () => {
    const broken = readFileSync(resolve(import.meta.dirname, '../build/native/search/fixtures/broken.db'));
    const page = await open({ gazetteerBytes: broken });
    await ready(page);
    await box(page).fill('Hồ Hoàn Kiếm');
    await page.getByRole('alert').filter({ hasText: 'Bộ tìm kiếm gặp lỗi' }).waitFor();
    expect(await page.locator('.search-none').count()).toBe(0);
    // A typed coordinate needs no gazetteer and is still found.
    await box(page).fill('21.0287, 105.8525');
    await expect.poll(() => titles(page)).toEqual(['21.028700, 105.852500']);
    expect(await page.getByRole('alert').filter({ hasText: 'Bộ tìm kiếm gặp lỗi' }).count()).toBe(0);
  });

  it('fits a chosen ward to its box, at most zoom 17', async () => {
    const page = await open();
    await ready(page);
    await box(page).fill('phường Ba Đình');
    await expect.poll(() => rows(page).count()).toBeGreaterThan(0);
    const ward = rows(page).filter({ hasText: 'Phường Ba Đình' }).first();
    await ward.click();
    await settled(page);
    expect((await camera(page)).zoom).toBeLessThanOrEqual(17);
    expect(await page.locator('.search-row.selected .result-badge').textContent()).toBe('Ước lượng');
  });
});

/** Elements of the search panel whose content is wider than their box (nothing for a sound layout). */
const overflowing = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('#panel-area, .search-panel, .search-panel *')]
      .filter((e) => e.tagName !== 'INPUT' && e.scrollWidth > e.clientWidth + 1)
      .map((e) => `${e.className || e.tagName} ${e.scrollWidth}/${e.clientWidth}`),
  );

describe('long words', () => {
  it('a 10 kB query without spaces wraps instead of widening the panel', async () => {
    const page = await open();
    await ready(page);
    const word = 'phố'.repeat(3400);
    await box(page).fill(word);
    await page.locator('.search-none').waitFor();
    await page.locator('.search-parse').waitFor();
    expect(await overflowing(page)).toEqual([]);
  });
});

describe('online search', () => {
  let service: Server;
  let serviceUrl = '';
  const starts: number[] = [];
  const queries: URLSearchParams[] = [];
  const accepts: string[] = [];
  let answer: { status: number; body: string } = { status: 200, body: '[]' };

  beforeAll(async () => {
    service = createServer((req, res) => {
      starts.push(Date.now());
      queries.push(new URL(req.url ?? '/', 'http://x').searchParams);
      accepts.push(String(req.headers.accept));
      res.writeHead(answer.status, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' }).end(answer.body);
    });
    await new Promise<void>((ok) => service.listen(0, '127.0.0.1', ok));
    serviceUrl = `http://127.0.0.1:${(service.address() as AddressInfo).port}`;
  });

  afterAll(() => new Promise<void>((ok) => service.close(() => ok())));

  /** Sends the page's requests for the online service to the local stand-in. */
  async function viaLocalService(page: Page) {
    await page.addInitScript(() => {
      const starts: number[] = [];
      (window as unknown as { __onlineStarts: number[] }).__onlineStarts = starts;
      const original = window.fetch;
      window.fetch = (input, init) => {
        if (String(input instanceof Request ? input.url : input).startsWith('https://nominatim.')) starts.push(performance.now());
        return original(input, init);
      };
    });
    await page.route('https://nominatim.openstreetmap.org/**', async (route) => {
      if (answer.status === 0) return route.abort('internetdisconnected');
      const url = new URL(route.request().url());
      const response = await route.fetch({ url: serviceUrl + url.pathname + url.search });
      await route.fulfill({ response });
    });
  }

  it('asks with the fixed parameters, spaces requests, appends only new rows and reports failures', async () => {
    const page = await open({ setup: viaLocalService });
    await ready(page);
    const item = {
      place_id: 4242,
      display_name: 'Nhà hát Lớn Hà Nội, 1, Tràng Tiền, Hoàn Kiếm, Hà Nội, Việt Nam',
      type: 'theatre',
      lat: '21.0245',
      lon: '105.8577',
      boundingbox: ['21.0241', '21.0249', '105.8571', '105.8583'],
    };
    answer = { status: 200, body: JSON.stringify([item]) };
    await box(page).fill('nha hat lon');
    const button = page.getByRole('button', { name: 'Tìm thêm trực tuyến (Nominatim)' });
    await button.waitFor();
    const before = await rows(page).count();
    await button.click();
    await expect.poll(() => titles(page)).toContain('Nhà hát Lớn Hà Nội');
    expect(await rows(page).count()).toBe(before + 1);
    await button.click();
    await expect.poll(() => starts.length).toBe(2);
    // The second answer has been handled once the button is usable again; it added nothing new.
    await expect.poll(() => button.isEnabled()).toBe(true);
    expect(await rows(page).count()).toBe(before + 1);
    const pageStarts = await page.evaluate(() => (window as unknown as { __onlineStarts: number[] }).__onlineStarts);
    expect(pageStarts).toHaveLength(2);
    // The page's clock is coarsened to 0.1 ms and read a few statements apart from the application's own.
    expect(pageStarts[1] - pageStarts[0]).toBeGreaterThanOrEqual(1099.5);
    expect([...queries[0].entries()]).toEqual([
      ['q', 'nha hat lon'],
      ['format', 'jsonv2'],
      ['countrycodes', 'vn'],
      ['accept-language', 'vi'],
      ['viewbox', '105.28,21.39,106.02,20.56'],
      ['bounded', '1'],
      ['limit', '10'],
      ['addressdetails', '0'],
    ]);
    expect(accepts[0]).toBe('application/json');

    answer = { status: 429, body: '{}' };
    await button.click();
    await page.getByText('Máy chủ tìm kiếm trực tuyến trả lỗi 429.').waitFor();
    answer = { status: 200, body: 'not json' };
    await button.click();
    await page.getByText('Máy chủ tìm kiếm trực tuyến trả lời không đọc được. Hãy thử lại sau.').waitFor();
    answer = { status: 0, body: '' };
    await button.click();
    await page.getByText('Mất kết nối khi tìm trực tuyến. Hãy kiểm tra mạng rồi thử lại.').waitFor();
    // No toast carries the platform's own words.
    expect((await page.locator('.toast').allTextContents()).join('\n')).not.toMatch(/JSON|fetch|network/i);
    expect(await rows(page).count()).toBe(before + 1);
  });

  it('rows with names of thousands of letters wrap inside the panel', async () => {
    const page = await open({ setup: viaLocalService });
    await ready(page);
    const item = { place_id: 7, display_name: 'Đ'.repeat(4000) + ', ' + 'x'.repeat(4000), type: 'road', lat: '21.03', lon: '105.85' };
    answer = { status: 200, body: JSON.stringify([item]) };
    await box(page).fill('nha hat lon');
    const button = page.getByRole('button', { name: 'Tìm thêm trực tuyến (Nominatim)' });
    await button.click();
    const row = rows(page).filter({ hasText: 'ĐĐĐ' });
    await row.click();
    await row.locator('.search-row-note').waitFor();
    expect(await overflowing(page)).toEqual([]);
  });
});
