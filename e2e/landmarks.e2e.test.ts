// Places every resident knows, typed into the search tab of the built web
// edition with the shipped gazetteer and reference layers: the first row is
// the place itself (a landmark, market, hospital, university, bus station,
// mall, lake, station, pagoda or village), not a street or shop named after it.
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startServer, type StaticServer } from './server';
import { openSession, type Session } from './browser';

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

/** Query → the first row's title and, after "·", the start of its subtitle (its kind). */
const PLACES: [string, string, string][] = [
  ['Hồ Hoàn Kiếm', 'Hồ Hoàn Kiếm', 'Hồ, ao'],
  ['Lăng Chủ tịch Hồ Chí Minh', 'Lăng Chủ tịch Hồ Chí Minh', 'Điểm tham quan'],
  ['Nhà hát Lớn', 'Nhà Hát Lớn', 'Điểm tham quan'],
  ['Hoàng thành Thăng Long', 'Hoàng thành Thăng Long', 'Bảo tàng'],
  ['Văn Miếu - Quốc Tử Giám', 'Văn Miếu - Quốc Tử Giám', 'Điểm tham quan'],
  ['Chùa Trấn Quốc', 'Chùa Trấn Quốc', 'Chùa, đền'],
  ['Tháp Rùa', 'Tháp Rùa', 'Điểm tham quan'],
  ['Chợ Đồng Xuân', 'Chợ Đồng Xuân', 'Chợ'],
  ['Chợ Long Biên', 'Chợ Long Biên', 'Chợ'],
  ['Bệnh viện Bạch Mai', 'Bệnh viện Bạch Mai', 'Bệnh viện'],
  ['Bệnh viện Việt Đức', 'Bệnh viện Việt Đức', 'Bệnh viện'],
  ['Đại học Bách khoa Hà Nội', 'Trường Đại học Bách khoa Hà Nội', 'Trường đại học'],
  ['Bến xe Mỹ Đình', 'Bến Xe Mỹ Đình', 'Bến xe'],
  ['Bến xe Giáp Bát', 'Bến Xe Giáp Bát', 'Bến xe'],
  ['Bến xe Yên Nghĩa', 'Bến xe Yên Nghĩa', 'Bến xe'],
  ['Sân bay Nội Bài', 'Sân bay quốc tế Nội Bài', 'Sân bay'],
  ['AEON Mall Long Biên', 'AEON Mall Long Biên', 'Trung tâm thương mại'],
  ['Keangnam', 'Keangnam Tower A', 'Tòa nhà'],
  ['Lotte Center', 'Lotte Center Hanoi', 'Tòa nhà'],
  ['Hồ Tây', 'Hồ Tây', 'Hồ, ao'],
  ['Hồ Trúc Bạch', 'Hồ Trúc Bạch', 'Hồ, ao'],
  ['Hồ Linh Đàm', 'Hồ Linh Đàm', 'Hồ, ao'],
  ['Hồ Đồng Mô', 'Hồ Đồng Mô', 'Hồ, ao'],
  ['Ga Nhổn', 'Ga Nhổn', 'Nhà ga đường sắt đô thị'],
  ['Ga Hà Nội', 'Ga Hà Nội', 'Nhà ga'],
  ['Chùa Hương', 'Chùa Hương', 'Chùa, đền'],
  ['Thành Cổ Loa', 'Thành Cổ Loa', 'Di tích lịch sử'],
  ['Đền Sóc Sơn', 'Đền Sóc Sơn', 'Chùa, đền'],
  ['Bát Tràng', 'Bát Tràng', 'Khu phố'],
  ['ho hoan kiem', 'Hồ Hoàn Kiếm', 'Hồ, ao'],
];

/** Types `text` and waits for its answer: the count line or the no-result line, after the list was cleared. */
async function firstRow(page: Page, text: string): Promise<{ title: string; subtitle: string } | null> {
  const box = page.getByRole('searchbox', { name: 'Tìm kiếm địa chỉ' });
  await box.fill('');
  await page.waitForFunction(() => !document.querySelector('.search-count, .search-none'));
  await box.fill(text);
  await page.waitForSelector('.search-count, .search-none');
  if (await page.locator('.search-none').count()) return null;
  const row = page.locator('.search-row').first();
  return {
    title: (await row.locator('.search-row-title').textContent()) ?? '',
    subtitle: (await row.locator('.search-row-subtitle').textContent()) ?? '',
  };
}

it('the places residents know come first in the search tab', async () => {
  const page = await session.context.newPage();
  await page.goto(server.url + '/');
  await page.waitForSelector('.search-panel');
  const seen: string[] = [];
  for (const [query, title, kind] of PLACES) {
    const row = await firstRow(page, query);
    seen.push(`${query} → ${row ? `${row.title} · ${row.subtitle}` : '—'}`);
    expect.soft(row?.title, query).toBe(title);
    expect.soft(row?.subtitle.startsWith(kind), `${query}: ${row?.subtitle}`).toBe(true);
  }
  console.log(seen.join('\n'));
  await page.close();
}, 180_000);
