// Keystroke-to-rendered-list latency of the search panel over the built web
// edition with the real gazetteer, in Chromium and in the desktop host
// (WebKitGTK), with the same driver script in the page: for each query, the
// time from the input event to the list (or the no-result text) on screen,
// with and without the 220 ms typing pause. Prints every figure and
// p50/p95 per side; asserts nothing about speed.
//   npm run bench:web -- search/bench
// ORDAVIA_BENCH_ONLY = "chromium" or "host" runs one side only; ORDAVIA_DIST
// another web build to measure.
import { it } from 'vitest';
import { mkdirSync, rmSync } from 'node:fs';
import { resolve } from 'node:path';
import { cpus } from 'node:os';
import { DIST } from '../../e2e/server';
import { drivenHost, finishWith, reportFromChromium, reportFromHost } from '../../e2e/driven';
import { driverHelpers, hostBuildPresent, startXvfb } from '../../e2e/host';
import { TERMS_VERSION } from '../../panels/terms';

const OUT = resolve(import.meta.dirname, '..', '..', 'build', 'bench-search-latency');
const REPORT = 'ordavia-search-latency.json';
const ONLY = process.env.ORDAVIA_BENCH_ONLY ?? '';

const PHRASES = ['ngõ 165 Cầu Giấy', 'Hồ Hoàn Kiếm', '34 Hàng Giấy', 'phường Ba Đình'];
const prefixes = (s: string) => Array.from({ length: s.length - 1 }, (_, i) => s.slice(0, i + 2)).filter((p) => p.trim().length >= 2);
const QUERIES = [...PHRASES.flatMap(prefixes), 'ha', 'ng', 'ph', 'co', 'tr', 'du', 'ki', 'ba'];

interface Report {
  /** Per query, ms from the input event to the list on screen. */
  totals: number[];
  error?: string;
}

const pct = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};

/** The driver, run at document start: waits for the gazetteer, types each query and times it; reports through `window.__benchReport` and, in the host, a download. */
function driver(): string {
  return `(() => {
  localStorage.setItem('ordavia.settings', ${JSON.stringify(JSON.stringify({ acceptedTerms: TERMS_VERSION, motion: false }))});
${driverHelpers(REPORT)}
  const queries = ${JSON.stringify(QUERIES)};
  const report = { totals: [] };
  (async () => {
    await until('the gazetteer', () => [...document.querySelectorAll('.search-status')].some((e) => e.textContent.includes('SQLite FTS5')), 180000);
    const box = await until('the search box', () => document.querySelector('.search-input'));
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    for (const q of queries) {
      setter.call(box, '');
      box.dispatchEvent(new Event('input', { bubbles: true }));
      await until('the empty panel', () => document.querySelector('.search-empty') && !document.querySelector('.search-count, .search-none'), 30000);
      const ms = await new Promise((done) => {
        setter.call(box, q);
        const t0 = performance.now();
        box.dispatchEvent(new Event('input', { bubbles: true }));
        const check = () => {
          if (document.querySelector('.search-count') || document.querySelector('.search-none')) done(performance.now() - t0);
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      });
      report.totals.push(ms);
    }
  })().then(
    () => { ${finishWith('report')} },
    (e) => { report.error = String((e && e.message) || e); ${finishWith('report')} },
  );
})();`;
}

async function hostRun(): Promise<Report | null> {
  if (!hostBuildPresent()) {
    console.log('host skipped: no native build (run scripts/build.sh or set ORDAVIA_NATIVE)');
    return null;
  }
  rmSync(OUT, { recursive: true, force: true });
  mkdirSync(OUT, { recursive: true });
  const exe = drivenHost(DIST, OUT, 'search-latency', driver());
  const x = await startXvfb();
  try {
    return await reportFromHost<Report>(exe, x, REPORT, 300_000);
  } finally {
    x.stop();
  }
}

function print(side: string, report: Report): void {
  if (report.error) console.log(`${side}: failed after ${report.totals.length} queries: ${report.error}`);
  report.totals.forEach((ms, i) =>
    console.log(`${side.padEnd(9)} ${JSON.stringify(QUERIES[i]).padEnd(22)} ${ms.toFixed(1).padStart(7)} ms (after the pause: ${(ms - 220).toFixed(1)} ms)`),
  );
}

function summary(side: string, report: Report): void {
  const totals = report.totals;
  if (totals.length === 0) return;
  const after = totals.map((t) => t - 220);
  console.log(
    `${side.padEnd(9)} keystroke → list: first ${totals[0].toFixed(1)} ms, p50 ${pct(totals, 50).toFixed(1)} ms, p95 ${pct(totals, 95).toFixed(1)} ms, max ${Math.max(...totals).toFixed(1)} ms;` +
      ` after the 220 ms pause: first ${after[0].toFixed(1)}, p50 ${pct(after, 50).toFixed(1)} ms, p95 ${pct(after, 95).toFixed(1)} ms`,
  );
}

it('search panel latency, Chromium and host', async () => {
  const sides: [string, Report][] = [];
  if (ONLY !== 'host') sides.push(['chromium', await reportFromChromium<Report>(DIST, driver(), 300_000)]);
  if (ONLY !== 'chromium') {
    const host = await hostRun();
    if (host) sides.push(['host', host]);
  }
  for (const [side, report] of sides) print(side, report);
  console.log(`queries: ${QUERIES.length}; ${cpus().length} cores`);
  for (const [side, report] of sides) summary(side, report);
}, 900_000);
