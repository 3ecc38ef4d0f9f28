// Importing large files through the import panel, in Chromium and in the
// desktop host (WebKitGTK), with the same driver script in the page: the
// 50 MB / 200,000-feature WGS 84 file to its preview, and a 44 MB file of
// 200,000 parcels in VN-2000 / TM-3 105°00′ (declared as EPSG:5897) to the
// grid offer, its conversion to the preview, and the add until its toast.
// For each phase: the time on the page's clock and the main thread's blocks
// as a heartbeat in the page sees them (gaps over 50 ms between the
// callbacks of a zero-delay timer chain; see e2e/heartbeat.ts), and in
// Chromium also the long tasks it reports.
//   npm run bench:web -- userdata/bench/panelImport.bench.ts
// ORDAVIA_DIST_BEFORE names another web build measured in the same run (the
// "before" of a change), ORDAVIA_BENCH_ONLY = "chromium" or "host" runs one
// side only, ORDAVIA_BENCH_RUNS (default 1) runs per build and side.
import { it } from 'vitest';
import { cpSync, existsSync, mkdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { cpus } from 'node:os';
import { DIST } from '../../e2e/server';
import { drivenHost, finishWith, reportFromChromium, reportFromHost } from '../../e2e/driven';
import { HEARTBEAT_SCRIPT, heartbeatLine, type HeartbeatTake } from '../../e2e/heartbeat';
import { driverHelpers, hostBuildPresent, startXvfb } from '../../e2e/host';
import { TERMS_VERSION } from '../../panels/terms';
import { MAX_IMPORT_BYTES, MAX_IMPORT_FEATURES } from '../geojson';
import { gridById } from '../grids';
import { gridProjection } from '../gridConvert';
import { generateCollection, generatePlaneCollection } from './generate';

const REPO = resolve(import.meta.dirname, '..', '..');
const OUT = join(REPO, 'build', 'bench-panel-import');
const REPORT = 'ordavia-panel-import.json';
const ONLY = process.env.ORDAVIA_BENCH_ONLY ?? '';
const RUNS = Number(process.env.ORDAVIA_BENCH_RUNS ?? 1);
const BUILDS: [string, string][] = [
  ...(process.env.ORDAVIA_DIST_BEFORE ? ([['before', process.env.ORDAVIA_DIST_BEFORE]] as [string, string][]) : []),
  [process.env.ORDAVIA_DIST_BEFORE ? 'after' : 'build', DIST],
];

const FILES = {
  wgs84: 'bench-wgs84.geojson',
  vn2000: 'bench-vn2000.geojson',
};
const VN2000_BYTES = 44 * 1024 * 1024;

interface Phase {
  name: string;
  ms: number;
  heartbeat: HeartbeatTake;
  /** Chromium only: the long tasks it reported in the phase (ms each). */
  longTasks?: number[];
}

interface Report {
  phases: Phase[];
  error?: string;
}

/**
 * The driver, run at document start: the heartbeat, and in Chromium a
 * long-task observer; then the data tab, each file picked in turn (fetched
 * from the application's own origin before its phase starts), and the
 * report through `window.__benchReport` and, in the host, a download.
 */
function driver(): string {
  return `${HEARTBEAT_SCRIPT}
(() => {
  localStorage.setItem('ordavia.settings', ${JSON.stringify(JSON.stringify({ acceptedTerms: TERMS_VERSION, motion: false }))});
${driverHelpers(REPORT)}
  const longTasks = [];
  if (PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
    new PerformanceObserver((list) => { for (const e of list.getEntries()) longTasks.push(e.duration); }).observe({ type: 'longtask' });
  }
  const report = { phases: [] };
  const hb = () => window.__heartbeat;
  // Polled often: the phases are timed by when their end is seen.
  const waitFor = (what, test) => until(what, test, 600000, 10);
  let began = 0;
  const begin = () => { hb().take(); longTasks.length = 0; began = performance.now(); };
  const end = (name) => {
    report.phases.push({ name, ms: performance.now() - began, heartbeat: hb().take(), longTasks: longTasks.splice(0) });
    began = performance.now();
  };
  const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
  const type = (label, value) => {
    const field = [...document.querySelectorAll('label.field')].find((l) => l.textContent.includes(label)).querySelector('input');
    field.value = value;
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const pick = async (name) => {
    const blob = await (await fetch('/' + name)).blob();
    const picker = await waitFor('the file picker', () => document.querySelector('.ud-picker'));
    const picked = new DataTransfer();
    picked.items.add(new File([blob], name, { type: 'application/geo+json' }));
    await sleep(500);
    begin();
    picker.files = picked.files;
    picker.dispatchEvent(new Event('change', { bubbles: true }));
  };
  (async () => {
    const tab = await waitFor('the data tab', () => [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.includes('Dữ liệu')));
    tab.click();
    await waitFor('the stored list', () => document.querySelector('.ud-device[data-loaded]'));
    // Start-up settles (reference layers drawn, workers started) before the first phase.
    await sleep(4000);

    await pick(${JSON.stringify(FILES.wgs84)});
    await waitFor('the preview', () => document.querySelector('.ud-form'));
    end('WGS 84 50 MB: pick → preview');
    button('Hủy').click();
    await waitFor('no preview', () => !document.querySelector('.ud-form'));

    await pick(${JSON.stringify(FILES.vn2000)});
    await waitFor('the grid offer', () => document.querySelector('.ud-grid') || document.querySelector('.ud-error-text'));
    if (!document.querySelector('.ud-grid')) throw new Error('refused: ' + document.querySelector('.ud-error-text').textContent);
    await waitFor('the statistics of the offer', () => !document.querySelector('.ud-grid-stats[aria-busy="true"]'));
    end('VN-2000 44 MB: pick → grid offer');
    button('Chuyển sang WGS84').click();
    await waitFor('the converted preview', () => document.querySelector('.ud-form'));
    end('VN-2000: convert → preview');
    type('Nguồn dữ liệu', 'Benchmark');
    const consent = document.querySelector('.ud-form input[type=checkbox]');
    if (!consent.checked) consent.click();
    await sleep(300);
    begin();
    button('Thêm vào bản đồ').click();
    await waitFor('the toast', () => document.body.textContent.includes('Đã thêm 200.000 đối tượng'));
    end('VN-2000: add → toast');
    await sleep(3000);
    end('VN-2000: 3 s after the toast');
  })().then(
    () => { ${finishWith('report')} },
    (e) => { report.error = String((e && e.message) || e); ${finishWith('report')} },
  );
})();`;
}

/** A copy of a web build with the two files beside its page (served from its own origin). */
function stageBuild(name: string, dist: string, files: Record<string, string>): string {
  const web = join(OUT, `web-${name}`);
  rmSync(web, { recursive: true, force: true });
  cpSync(dist, web, { recursive: true });
  for (const [file, path] of Object.entries(files)) cpSync(path, join(web, file));
  return web;
}

function print(title: string, report: Report): void {
  console.log(`\n${title}${report.error ? ` — failed: ${report.error}` : ''}`);
  for (const p of report.phases) {
    const lt = p.longTasks && p.longTasks.length ? `; long tasks: longest ${Math.max(...p.longTasks).toFixed(0)} ms, ${p.longTasks.length}` : '';
    console.log(`  ${p.name.padEnd(36)} ${p.ms.toFixed(0).padStart(7)} ms   ${heartbeatLine(p.heartbeat)}${lt}`);
  }
}

/** The longest heartbeat gap over the VN-2000 file's phases. */
const vn2000Longest = (r: Report) => Math.max(0, ...r.phases.filter((p) => p.name.startsWith('VN-2000')).map((p) => p.heartbeat.longest));

it('import through the panel: WGS 84 50 MB and VN-2000 44 MB, Chromium and host', async () => {
  mkdirSync(OUT, { recursive: true });
  const wgs84 = join(OUT, FILES.wgs84);
  const vn2000 = join(OUT, FILES.vn2000);
  if (!existsSync(wgs84)) writeFileSync(wgs84, generateCollection(MAX_IMPORT_FEATURES, MAX_IMPORT_BYTES));
  if (!existsSync(vn2000)) {
    const projection = await gridProjection(gridById('vn2000-tm3-10500')!);
    writeFileSync(vn2000, generatePlaneCollection(MAX_IMPORT_FEATURES, VN2000_BYTES, (lon, lat) => projection.fromWgs84(lon, lat), 'EPSG:5897'));
  }
  console.log(`files: ${FILES.wgs84} ${statSync(wgs84).size} bytes, ${FILES.vn2000} ${statSync(vn2000).size} bytes; ${cpus().length} cores`);
  const staged = BUILDS.map(([name, dist]) => [name, stageBuild(name, dist, { [FILES.wgs84]: wgs84, [FILES.vn2000]: vn2000 })] as const);
  const results: { side: string; build: string; report: Report }[] = [];

  if (ONLY !== 'host') {
    for (let run = 0; run < RUNS; run++) {
      for (const [name, web] of staged) {
        const report = await reportFromChromium<Report>(web, driver(), 900_000);
        results.push({ side: 'chromium', build: name, report });
        print(`Chromium, ${name}, run ${run + 1}`, report);
      }
    }
  }
  if (ONLY !== 'chromium') {
    if (!hostBuildPresent()) console.log('host skipped: no native build (run scripts/build.sh or set ORDAVIA_NATIVE)');
    else {
      const exes = staged.map(([name, web]) => [name, drivenHost(web, OUT, `panel-import-${name}`, driver())] as const);
      const x = await startXvfb();
      try {
        for (let run = 0; run < RUNS; run++) {
          for (const [name, exe] of exes) {
            const report = await reportFromHost<Report>(exe, x, REPORT, 900_000);
            results.push({ side: 'host', build: name, report });
            print(`desktop host, ${name}, run ${run + 1}`, report);
          }
        }
      } finally {
        x.stop();
      }
    }
  }

  console.log(`\nlongest main-thread gap over the VN-2000 file's phases (heartbeat), ms; ${cpus().length} cores`);
  for (const side of ['chromium', 'host']) {
    const line = BUILDS.map(([name]) => {
      const runs = results.filter((r) => r.side === side && r.build === name).map((r) => vn2000Longest(r.report));
      return runs.length ? `${name} ${runs.map((v) => v.toFixed(0)).join('/')}` : '';
    }).filter(Boolean);
    if (line.length) console.log(`  ${side.padEnd(9)} ${line.join('   ')}`);
  }
}, 3_600_000);
