// Keystroke-to-rendered-list latency of the search panel in Chromium over the
// built web edition with the real gazetteer: for each query, the time from the
// input event to the list (or the no-result text) on screen, with and without
// the 220 ms typing pause. Prints every figure and p50/p95; asserts nothing
// about speed. Run: npm run bench:web -- search/bench
import { it } from 'vitest';
import { startServer } from '../../e2e/server';
import { openSession } from '../../e2e/browser';

const PHRASES = ['ngõ 165 Cầu Giấy', 'Hồ Hoàn Kiếm', '34 Hàng Giấy', 'phường Ba Đình'];
const prefixes = (s: string) => Array.from({ length: s.length - 1 }, (_, i) => s.slice(0, i + 2)).filter((p) => p.trim().length >= 2);
const QUERIES = [...PHRASES.flatMap(prefixes), 'ha', 'ng', 'ph', 'co', 'tr', 'du', 'ki', 'ba'];

const pct = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};

it('search panel latency', async () => {
  const server = await startServer(process.env.ORDAVIA_DIST);
  const session = await openSession();
  try {
    const { page } = session;
    await page.goto(server.url + '/');
    await page.waitForSelector('.search-status:has-text("SQLite FTS5")', { timeout: 120_000 });
    const input = page.getByRole('searchbox', { name: 'Tìm kiếm địa chỉ' });
    const totals: number[] = [];
    for (const query of QUERIES) {
      await input.fill('');
      await page.waitForSelector('.search-empty');
      await page.waitForSelector('.search-count, .search-none', { state: 'detached' });
      const ms = await page.evaluate(
        (q) =>
          new Promise<number>((done) => {
            const box = document.querySelector<HTMLInputElement>('.search-input')!;
            const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
            setter.call(box, q);
            const t0 = performance.now();
            box.dispatchEvent(new Event('input', { bubbles: true }));
            const check = () => {
              const shown = document.querySelector('.search-count') || document.querySelector('.search-none');
              if (shown) done(performance.now() - t0);
              else requestAnimationFrame(check);
            };
            requestAnimationFrame(check);
          }),
        query,
      );
      totals.push(ms);
      console.log(`${JSON.stringify(query).padEnd(22)} ${ms.toFixed(1).padStart(7)} ms (after the pause: ${(ms - 220).toFixed(1)} ms)`);
    }
    const after = totals.map((t) => t - 220);
    console.log(`queries: ${QUERIES.length}`);
    console.log(`keystroke → list: p50 ${pct(totals, 50).toFixed(1)} ms, p95 ${pct(totals, 95).toFixed(1)} ms, max ${Math.max(...totals).toFixed(1)} ms`);
    console.log(`after the 220 ms pause: p50 ${pct(after, 50).toFixed(1)} ms, p95 ${pct(after, 95).toFixed(1)} ms, max ${Math.max(...after).toFixed(1)} ms`);
  } finally {
    await session.close();
    await server.close();
  }
});
