// First idle of the offline basemap: the application against its floor, a bare
// page with the same renderer, style and archive and nothing else
// (map/bench/floor), side by side, in Chromium (SwiftShader) and in the
// desktop host (WebKitGTK, Xvfb, llvmpipe), at zoom 11 (the default view) and
// zoom 14 over the centre. The application runs twice: with the offline
// basemap chosen, and in "auto" on a network that reaches no map server (the
// online style fails and the offline archive takes over). Every run is a fresh
// page load (Chromium) or a fresh process with a fresh profile (host); times
// are from navigation start. Prints a table; asserts nothing about speed.
// For the host it also prints where the processor time went, per process and
// thread (web process main thread, JIT compiler, map workers, llvmpipe …).
// Besides the times it prints the processor time the browser's or the host's
// processes spent until first idle: on a shared machine the times stretch
// with the load, the processor time much less.
//   npm run bench:web -- map/bench/firstIdle.bench.ts
// ORDAVIA_BENCH_RUNS (default 3) runs per case; ORDAVIA_NATIVE names the
// native build to link the host from (default build/native); ORDAVIA_BENCH_ONLY
// = "chromium" or "host" runs one side only; ORDAVIA_BENCH_ZOOMS (default
// "11,14") the zooms; ORDAVIA_DIST another web build to measure.
import { expect, it } from 'vitest';
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { build } from 'vite';
import { startServer, DIST } from '../../e2e/server';
import { NATIVE, hostBuildPresent, linkHost, runHostUntilReport, startXvfb } from '../../e2e/host';
import { openSession } from '../../e2e/browser';
import { TERMS_VERSION } from '../../panels/terms';
import { DEFAULT_CENTER } from '../geometry';

const REPO = resolve(import.meta.dirname, '..', '..');
const OUT = join(REPO, 'build', 'firstidle');
const RUNS = Number(process.env.ORDAVIA_BENCH_RUNS ?? 3);
const ONLY = process.env.ORDAVIA_BENCH_ONLY ?? '';
const ARCHIVE_PATH = join(DIST, 'packs', 'hanoi-basemap.pmtiles');
const ZOOMS = (process.env.ORDAVIA_BENCH_ZOOMS ?? '11,14').split(',').map(Number);

type Kind = 'floor' | 'app offline' | 'app auto, no map server';
const KINDS: Kind[] = ['floor', 'app offline', 'app auto, no map server'];

interface Marks {
  /** Processor time (ms) of the browser's or host's processes for the run (measured outside the page). */
  cpu?: number;
  /** Host only: processor ms per process and thread name ("process/thread") at first idle. */
  threads?: Record<string, number>;
  archiveRead?: number;
  styleLoaded?: number;
  firstIdle?: number;
  timedOut?: number;
}

interface Config {
  kind: Kind;
  zoom: number;
  /** Name of the report download (host only). */
  report?: string;
}

const CLOCK_TICK_MS = 1000 / 100;

/** Processes below `root` (not `root` itself): pid → [parent, name, user + system ticks, children's reaped ticks]. */
function processTree(root: number): Map<number, { ticks: number; name: string }> {
  const all = new Map<number, { ppid: number; name: string; ticks: number }>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const name = stat.slice(stat.indexOf('(') + 1, close);
      const f = stat.slice(close + 2).split(' ');
      // fields after the name: state ppid … utime(12) stime(13) cutime(14) cstime(15), 1-based from state
      all.set(Number(entry), { ppid: Number(f[1]), name, ticks: Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]) });
    } catch {
      /* gone meanwhile */
    }
  }
  const out = new Map<number, { ticks: number; name: string }>();
  const walk = (pid: number) => {
    for (const [child, p] of all) {
      if (p.ppid !== pid || out.has(child)) continue;
      out.set(child, { ticks: p.ticks, name: p.name });
      walk(child);
    }
  };
  walk(root);
  return out;
}

/** Processor ms spent by the descendants of this process that `keep` selects, including those they reaped. */
function descendantsCpuMs(keep: (name: string) => boolean): number {
  let ticks = 0;
  for (const p of processTree(process.pid).values()) if (keep(p.name)) ticks += p.ticks;
  return ticks * CLOCK_TICK_MS;
}

const isChromium = (name: string) => /chrom/i.test(name);
const isHostProcess = (name: string) => !/^(Xvfb|node)$/.test(name);

const statTicks = (stat: string): { name: string; ticks: number } => {
  const close = stat.lastIndexOf(')');
  const f = stat.slice(close + 2).split(' ');
  return { name: stat.slice(stat.indexOf('(') + 1, close), ticks: Number(f[11]) + Number(f[12]) };
};

/**
 * Processor ms of the live threads of the descendants `keep` selects, summed per
 * "process/thread" name (numbered pool threads share one name). What threads
 * that already ended spent is kept by their process and shown as "process/(ended)".
 */
function threadCpuMs(keep: (name: string) => boolean): Record<string, number> {
  const out: Record<string, number> = {};
  const add = (key: string, ticks: number) => (out[key] = (out[key] ?? 0) + ticks * CLOCK_TICK_MS);
  for (const pid of processTree(process.pid).keys()) {
    try {
      const proc = statTicks(readFileSync(`/proc/${pid}/stat`, 'utf8'));
      if (!keep(proc.name)) continue;
      // The floor's and the application's executables are both the host's UI process.
      const owner = /^ordavia_/.test(proc.name) ? 'host UI' : proc.name;
      let live = 0;
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        try {
          const thread = statTicks(readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8'));
          live += thread.ticks;
          const name = thread.name === proc.name ? 'main' : thread.name.replace(/[-:\s]*\d+$/, '');
          add(`${owner}/${name}`, thread.ticks);
        } catch {
          /* ended meanwhile */
        }
      }
      if (proc.ticks > live) add(`${owner}/(ended)`, proc.ticks - live);
    } catch {
      /* gone meanwhile */
    }
  }
  return out;
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

/**
 * The script run at document start (Chromium init script, host driver): sets
 * the case up, records the marks and, in the host, downloads them as a report
 * once the map is first idle on the offline basemap.
 */
function driverSource(config: Config): string {
  const settings =
    config.kind === 'floor'
      ? null
      : JSON.stringify({ basemap: config.kind === 'app offline' ? 'offline' : 'auto', acceptedTerms: TERMS_VERSION, motion: true });
  return `(() => {
  const config = ${JSON.stringify({ ...config, settings, center: DEFAULT_CENTER })};
  window.__benchConfig = { zoom: config.zoom };
  const marks = (window.__benchMarks ??= {});
  if (config.settings) localStorage.setItem('ordavia.settings', config.settings);
  const report = () => {
    if (!config.report) return;
    const url = URL.createObjectURL(new Blob([JSON.stringify(marks)], { type: 'application/json' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = config.report;
    document.documentElement.append(link);
    link.click();
    link.remove();
  };
  setTimeout(() => { if (marks.firstIdle === undefined) { marks.timedOut = performance.now(); report(); } }, 120000);
  if (config.kind === 'floor') {
    const wait = () => (marks.firstIdle === undefined ? setTimeout(wait, 5) : report());
    wait();
    return;
  }
  const poll = () => {
    const e2e = window.__ordaviaE2E;
    if (!e2e) return void setTimeout(poll, 2);
    const { map, view } = e2e;
    if (config.zoom !== 11) map.jumpTo({ center: config.center, zoom: config.zoom });
    const offline = () => /^offline:(true|false):[1-9]/.test(view.basemapKey) && view.styleLoaded;
    map.on('style.load', () => { if (offline()) marks.styleLoaded ??= performance.now(); });
    map.on('idle', () => {
      if (!offline() || marks.firstIdle !== undefined) return;
      marks.styleLoaded ??= performance.now();
      marks.firstIdle = performance.now();
      report();
    });
  };
  poll();
})();`;
}

// ---------------------------------------------------------------- the floor page

/** Builds the floor page with the fonts, sprites and archive of the web build beside it. */
async function buildFloor(): Promise<string> {
  const pub = join(OUT, 'public');
  mkdirSync(join(pub, 'packs'), { recursive: true });
  cpSync(join(DIST, 'fonts'), join(pub, 'fonts'), { recursive: true });
  cpSync(join(DIST, 'sprites'), join(pub, 'sprites'), { recursive: true });
  cpSync(ARCHIVE_PATH, join(pub, 'packs', 'hanoi-basemap.pmtiles'));
  const web = join(OUT, 'floor');
  await build({
    configFile: false,
    root: join(REPO, 'map', 'bench', 'floor'),
    base: '/',
    publicDir: pub,
    logLevel: 'warn',
    build: { outDir: web, emptyOutDir: true, target: 'es2022', assetsInlineLimit: 0, chunkSizeWarningLimit: 4000 },
  });
  return web;
}

// ---------------------------------------------------------------- Chromium

async function chromiumRuns(floorDir: string): Promise<Map<string, Marks[]>> {
  const results = new Map<string, Marks[]>();
  const floor = await startServer(floorDir);
  const app = await startServer(DIST);
  const session = await openSession({ viewport: { width: 1280, height: 820 } });
  const { page, context } = session;
  try {
    await context.route((url) => !url.href.startsWith(floor.url) && !url.href.startsWith(app.url), (route) => route.abort());
    // The application finds the archive in its pack cache, as after installing the basemap pack.
    await page.goto(`${app.url}/favicon.svg`);
    await page.evaluate(async () => {
      const body = await (await fetch('/packs/hanoi-basemap.pmtiles')).arrayBuffer();
      const cache = await caches.open('ordavia-packs-v1');
      await cache.put(
        '/packs/hanoi-basemap.pmtiles',
        new Response(body, { headers: { 'content-type': 'application/octet-stream', 'content-length': String(body.byteLength) } }),
      );
    });
    for (const zoom of ZOOMS) {
      for (const kind of KINDS) {
        const runs: Marks[] = [];
        for (let i = 0; i < RUNS; i++) {
          const script = driverSource({ kind, zoom });
          // One init script at a time: a fresh page per run.
          const p = await context.newPage();
          await p.addInitScript(script);
          const cpuBefore = descendantsCpuMs(isChromium);
          await p.goto(kind === 'floor' ? `${floor.url}/?z=${zoom}` : `${app.url}/`);
          await p.waitForFunction(() => {
            const m = (window as unknown as { __benchMarks?: Marks }).__benchMarks;
            return m?.firstIdle !== undefined || m?.timedOut !== undefined;
          }, null, { timeout: 150_000 });
          const cpu = descendantsCpuMs(isChromium) - cpuBefore;
          runs.push({ ...(await p.evaluate(() => (window as unknown as { __benchMarks: Marks }).__benchMarks)), cpu });
          console.log(`chromium ${kind} z${zoom}: ${JSON.stringify(runs.at(-1))}`);
          await p.close();
        }
        results.set(`${kind}|${zoom}`, runs);
      }
    }
  } finally {
    await session.close();
    await floor.close();
    await app.close();
  }
  return results;
}

// ---------------------------------------------------------------- desktop host

async function hostRuns(floorDir: string): Promise<Map<string, Marks[]> | null> {
  if (!hostBuildPresent()) {
    console.log(`host skipped: no native build at ${NATIVE} (run scripts/build.sh or set ORDAVIA_NATIVE)`);
    return null;
  }
  const driver = join(OUT, 'driver.js');
  const exes: Record<'floor' | 'app', string> = {
    floor: linkHost(floorDir, OUT, 'floor', driver),
    app: linkHost(DIST, OUT, 'app', driver),
  };
  const results = new Map<string, Marks[]>();
  const x = await startXvfb();
  try {
    for (const zoom of ZOOMS) {
      for (const kind of KINDS) {
        const runs: Marks[] = [];
        for (let i = 0; i < RUNS; i++) {
          const report = 'ordavia-firstidle.json';
          writeFileSync(driver, driverSource({ kind, zoom, report }));
          // The host and its web processes, while it still runs (Xvfb left out).
          let cpu = NaN;
          let threads: Record<string, number> = {};
          const { text, ms } = await runHostUntilReport(exes[kind === 'floor' ? 'floor' : 'app'], x, report, undefined, () => {
            cpu = descendantsCpuMs(isHostProcess);
            threads = threadCpuMs(isHostProcess);
          });
          expect(text, `no report from the host (${kind}, z${zoom})`).toMatch(/}$/);
          runs.push({ ...(JSON.parse(text) as Marks), cpu, threads });
          console.log(`host ${kind} z${zoom}: ${JSON.stringify(runs.at(-1))} (process ${ms} ms)`);
        }
        results.set(`${kind}|${zoom}`, runs);
      }
    }
  } finally {
    x.stop();
  }
  return results;
}

// ---------------------------------------------------------------- report

/** Where the host's processor time went until first idle: median ms per process/thread, per case. */
function threadTable(results: Map<string, Marks[]>): void {
  const cases = [...results.keys()];
  const names = new Set<string>();
  for (const runs of results.values()) for (const m of runs) for (const n of Object.keys(m.threads ?? {})) names.add(n);
  const rows = [...names]
    .map((n) => ({ n, v: cases.map((c) => median((results.get(c) ?? []).map((m) => m.threads?.[n] ?? 0))) }))
    .filter((r) => r.v.some((v) => v >= 50))
    .sort((a, b) => b.v[0] - a.v[0]);
  console.log(`\nhost processor time per process/thread until first idle — medians of ${RUNS} runs, ms`);
  console.log(`${'process/thread'.padEnd(40)}${cases.map((c) => c.replace(', no map server', '').replace('|', ' z').padStart(16)).join('')}`);
  for (const r of rows) console.log(`${r.n.slice(0, 39).padEnd(40)}${r.v.map((v) => `${Math.round(v)}`.padStart(16)).join('')}`);
}

function table(title: string, results: Map<string, Marks[]>): void {
  const ms = (v: number) => (Number.isFinite(v) ? `${Math.round(v)}`.padStart(6) : '     –');
  console.log(`\n${title} — medians of ${RUNS} runs, ms from navigation start`);
  console.log('zoom  case                      archive  style  first idle   ×floor     CPU   ×floor   runs (first idle)');
  for (const zoom of ZOOMS) {
    const floorIdle = median((results.get(`floor|${zoom}`) ?? []).map((m) => m.firstIdle ?? NaN));
    const floorCpu = median((results.get(`floor|${zoom}`) ?? []).map((m) => m.cpu ?? NaN));
    for (const kind of KINDS) {
      const runs = results.get(`${kind}|${zoom}`) ?? [];
      const idle = median(runs.map((m) => m.firstIdle ?? NaN));
      const ratio = kind === 'floor' ? '' : `${(idle / floorIdle).toFixed(2)}×`;
      const cpu = median(runs.map((m) => m.cpu ?? NaN));
      const cpuRatio = kind === 'floor' ? '' : `${(cpu / floorCpu).toFixed(2)}×`;
      console.log(
        `${String(zoom).padStart(4)}  ${kind.padEnd(24)}  ${ms(median(runs.map((m) => m.archiveRead ?? NaN)))} ${ms(
          median(runs.map((m) => m.styleLoaded ?? NaN)),
        )}      ${ms(idle)}   ${ratio.padStart(6)}  ${ms(cpu)}   ${cpuRatio.padStart(6)}   ${runs.map((m) => (m.firstIdle === undefined ? 'timeout' : Math.round(m.firstIdle))).join(' ')}`,
      );
    }
  }
}

it('first idle: application against the bare floor, Chromium and host, z11 and z14', async () => {
  if (!existsSync(ARCHIVE_PATH)) {
    console.log(`skipped: no basemap archive in ${DIST} (build the web edition with its data first)`);
    return;
  }
  rmSync(OUT, { recursive: true, force: true });
  mkdirSync(OUT, { recursive: true });
  const floorDir = await buildFloor();
  const size = readFileSync(ARCHIVE_PATH).length;
  const chromium = ONLY === 'host' ? null : await chromiumRuns(floorDir);
  const host = ONLY === 'chromium' ? null : await hostRuns(floorDir);
  console.log(`\narchive ${size} bytes (${ARCHIVE_PATH})`);
  if (chromium) table('Chromium (SwiftShader), 1280 × 820', chromium);
  if (host) {
    table('desktop host (WebKitGTK, Xvfb, llvmpipe)', host);
    threadTable(host);
  }
}, 3_600_000);
