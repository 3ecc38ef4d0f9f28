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
// processes spent until first idle (on a shared machine the times stretch
// with the load, the processor time much less), the frames the renderer drew
// until then, the longest block of the page's main thread until then (Chromium;
// WebKitGTK does not report long tasks), the longest gap of a heartbeat in the
// page until then (both; see e2e/heartbeat.ts), and when the archive was read and
// the map created (the application marks these itself, as "ordavia:…" user
// timing marks).
//   npm run bench:web -- map/bench/firstIdle.bench.ts
// ORDAVIA_BENCH_RUNS (default 3) runs per case; ORDAVIA_NATIVE names the
// native build to link the host from (default build/native); ORDAVIA_BENCH_ONLY
// = "chromium" or "host" runs one side only; ORDAVIA_BENCH_ZOOMS (default
// "11,14") the zooms; ORDAVIA_DIST another web build to measure;
// ORDAVIA_BENCH_KINDS (e.g. "floor,offline") some cases only;
// ORDAVIA_BENCH_CSS style rules added to the application's page, to try a change
// of look without a build; ORDAVIA_SHOTS a folder for a picture of the host's
// screen at each first idle.
import { expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { startServer, DIST } from '../../e2e/server';
import { NATIVE, hostBuildPresent, linkHost, runHostUntilReport, startXvfb } from '../../e2e/host';
import { openSession } from '../../e2e/browser';
import { startTrace, stopTrace, type TraceEvent } from '../../e2e/trace';
import { HEARTBEAT_SCRIPT } from '../../e2e/heartbeat';
import { TERMS_VERSION } from '../../panels/terms';
import { DEFAULT_CENTER } from '../geometry';
import { buildFloorPage } from './floor/build';

const REPO = resolve(import.meta.dirname, '..', '..');
const OUT = join(REPO, 'build', 'firstidle');
const RUNS = Number(process.env.ORDAVIA_BENCH_RUNS ?? 3);
const ONLY = process.env.ORDAVIA_BENCH_ONLY ?? '';
const ARCHIVE_PATH = join(DIST, 'packs', 'hanoi-basemap.pmtiles');
/** The application's motion setting (ORDAVIA_BENCH_MOTION=0 turns the animations off). */
const MOTION = process.env.ORDAVIA_BENCH_MOTION !== '0';
const ZOOMS = (process.env.ORDAVIA_BENCH_ZOOMS ?? '11,14').split(',').map(Number);

type Kind = 'floor' | 'app offline' | 'app auto, no map server';
const ALL_KINDS: Kind[] = ['floor', 'app offline', 'app auto, no map server'];
/** ORDAVIA_BENCH_KINDS="floor,offline" runs those cases only ("floor", "offline", "auto"). */
const KINDS: Kind[] = process.env.ORDAVIA_BENCH_KINDS
  ? ALL_KINDS.filter((k) => process.env.ORDAVIA_BENCH_KINDS!.split(',').some((w) => k.includes(w.trim())))
  : ALL_KINDS;
/** Extra style rules for the application's page (ORDAVIA_BENCH_CSS), to try a change of look without a build. */
const EXTRA_CSS = process.env.ORDAVIA_BENCH_CSS ?? '';
/** A folder for a picture of the host's screen at each first idle (ORDAVIA_SHOTS). */
const SHOTS = process.env.ORDAVIA_SHOTS ?? '';

interface Marks {
  /** Processor time (ms) of the browser's or host's processes for the run (measured outside the page). */
  cpu?: number;
  /** Host only: processor ms per process and thread name ("process/thread") at first idle. */
  threads?: Record<string, number>;
  archiveRead?: number;
  /** The application's own marks (ms): script run, archive found, map created, basemap applied. */
  script?: number;
  mapCreated?: number;
  basemap?: number;
  styleLoaded?: number;
  /** Frames the renderer drew until first idle. */
  renders?: number;
  /** Chromium only: the longest task of the page's main thread (ms) that began before first idle. */
  longestBlock?: number;
  /** The longest gap (ms) between two callbacks of the page's heartbeat until first idle (Chromium and host). */
  longestGap?: number;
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
      : JSON.stringify({ basemap: config.kind === 'app offline' ? 'offline' : 'auto', acceptedTerms: TERMS_VERSION, motion: MOTION });
  return `${HEARTBEAT_SCRIPT}
(() => {
  const config = ${JSON.stringify({ ...config, settings, center: DEFAULT_CENTER })};
  window.__benchConfig = { zoom: config.zoom };
  const marks = (window.__benchMarks ??= {});
  if (config.settings) localStorage.setItem('ordavia.settings', config.settings);
  if (config.settings && ${JSON.stringify(EXTRA_CSS)}) {
    // A constructed sheet: the page's policy refuses a style element without its nonce.
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(${JSON.stringify(EXTRA_CSS)});
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  }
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
  if (PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
    marks.longestBlock = 0;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (marks.firstIdle === undefined || e.startTime < marks.firstIdle) marks.longestBlock = Math.max(marks.longestBlock, e.duration);
      }
    }).observe({ type: 'longtask' });
  }
  let renders = 0;
  const count = (map) => map.on('render', () => { if (marks.firstIdle === undefined) marks.renders = ++renders; });
  if (config.kind === 'floor') {
    const watch = () => (window.__benchMap ? count(window.__benchMap) : setTimeout(watch, 2));
    watch();
    const wait = () => {
      if (marks.firstIdle === undefined) return void setTimeout(wait, 5);
      marks.longestGap = window.__heartbeat.take().longest;
      report();
    };
    wait();
    return;
  }
  const mark = (name) => performance.getEntriesByName(name).at(-1)?.startTime;
  const poll = () => {
    const e2e = window.__ordaviaE2E;
    if (!e2e) return void setTimeout(poll, 2);
    const { map, view } = e2e;
    count(map);
    if (config.zoom !== 11) map.jumpTo({ center: config.center, zoom: config.zoom });
    const offline = () => /^offline:(true|false):[1-9]/.test(view.basemapKey) && view.styleLoaded;
    map.on('style.load', () => { if (offline()) marks.styleLoaded ??= performance.now(); });
    map.on('idle', () => {
      if (!offline() || marks.firstIdle !== undefined) return;
      marks.styleLoaded ??= performance.now();
      marks.firstIdle = performance.now();
      marks.longestGap = window.__heartbeat.take().longest;
      marks.script = mark('ordavia:script');
      marks.archiveRead = mark('ordavia:archive');
      marks.mapCreated = mark('ordavia:map');
      marks.basemap = mark('ordavia:basemap:offline');
      // The last style the map loaded before its first idle: the offline one.
      marks.styleLoaded = mark('ordavia:style') ?? marks.styleLoaded;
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
  return buildFloorPage(join(OUT, 'floor'), pub);
}

// ---------------------------------------------------------------- Chromium trace

const TRACE = !!process.env.ORDAVIA_BENCH_TRACE;
const FIRST_IDLE_TRACE =
  'devtools.timeline,disabled-by-default-devtools.timeline,disabled-by-default-devtools.timeline.frame,v8,v8.execute,blink.user_timing,disabled-by-default-v8.gc,loading,gpu,viz,cc';

/** Self time (ms) of complete events on one thread, by key; nested events are taken out of their parents. */
function selfTimes(events: TraceEvent[], key: (e: TraceEvent) => string): Map<string, number> {
  const sorted = events.filter((e) => e.ph === 'X' && (e.dur ?? 0) > 0).sort((a, b) => a.ts - b.ts || (b.dur ?? 0) - (a.dur ?? 0));
  const out = new Map<string, number>();
  const stack: Array<{ end: number; key: string; self: number }> = [];
  const pop = () => {
    const top = stack.pop()!;
    out.set(top.key, (out.get(top.key) ?? 0) + top.self / 1000);
  };
  for (const e of sorted) {
    const end = e.ts + (e.dur ?? 0);
    while (stack.length && stack.at(-1)!.end <= e.ts) pop();
    const parent = stack.at(-1);
    if (parent) parent.self -= Math.min(end, parent.end) - e.ts;
    stack.push({ end, key: key(e), self: e.dur ?? 0 });
  }
  while (stack.length) pop();
  return out;
}

const TASK = /^(RunTask|ThreadControllerImpl::RunTask|ThreadPool_RunTask)$/;

/** Busy time (ms) of a thread: the sum of its outermost complete events. */
function busyMs(events: TraceEvent[]): number {
  const sorted = events.filter((e) => e.ph === 'X' && (e.dur ?? 0) > 0).sort((a, b) => a.ts - b.ts);
  let busy = 0;
  let end = -Infinity;
  for (const e of sorted) {
    const eEnd = e.ts + (e.dur ?? 0);
    if (e.ts >= end) {
      busy += eEnd - e.ts;
      end = eEnd;
    } else if (eEnd > end) {
      busy += eEnd - end;
      end = eEnd;
    }
  }
  return busy / 1000;
}

/** What a trace from navigation to first idle shows, as printable lines. */
function traceSummary(events: TraceEvent[], firstIdleMs: number): string[] {
  const names = new Map<string, string>();
  const procs = new Map<number, string>();
  for (const e of events) {
    if (e.ph !== 'M') continue;
    if (e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args?.name ?? '');
    if (e.name === 'process_name') procs.set(e.pid, e.args?.name ?? '');
  }
  const nav = events.filter((e) => e.name === 'navigationStart' && names.get(`${e.pid}:${e.tid}`) === 'CrRendererMain');
  // The page's renderer: the one that navigated last (the blank page before it navigates too).
  const start = nav.sort((a, b) => b.ts - a.ts)[0];
  if (!start) return ['  trace: no navigation found'];
  const t0 = start.ts;
  const t1 = t0 + firstIdleMs * 1000;
  const inRun = events.filter((e) => e.ts >= t0 && e.ts <= t1);
  const byThread = new Map<string, TraceEvent[]>();
  for (const e of inRun) {
    const k = `${e.pid}:${e.tid}`;
    let list = byThread.get(k);
    if (!list) byThread.set(k, (list = []));
    list.push(e);
  }
  const group = (pid: number, thread: string): string => {
    if (pid === start.pid) {
      if (thread === 'CrRendererMain') return 'page thread';
      if (/DedicatedWorker/.test(thread)) return 'workers';
      if (/Compositor/.test(thread)) return 'page compositor';
      return 'page other';
    }
    if (/GPU/i.test(procs.get(pid) ?? '')) return 'GPU process';
    if (/Browser/i.test(procs.get(pid) ?? '')) return 'browser';
    return '';
  };
  const busy = new Map<string, number>();
  for (const [k, list] of byThread) {
    const [pid] = k.split(':').map(Number);
    const g = group(pid, names.get(k) ?? '');
    if (g) busy.set(g, (busy.get(g) ?? 0) + busyMs(list));
  }
  const main = byThread.get(`${start.pid}:${start.tid}`) ?? [];
  const file = (url?: string) => (url ?? '').split('/').pop()?.replace(/-[\w-]{8}\.(m?js)$/, '.$1') || '?';
  const kind = (e: TraceEvent): string => {
    const d = e.args?.data;
    if (TASK.test(e.name)) return 'task (other)';
    if (/^(EvaluateScript|v8\.compile|v8\.compileModule|v8\.evaluateModule|FunctionCall|v8\.run|TimerFire|FireAnimationFrame|EventDispatch|v8\.callFunction)$/.test(e.name))
      return `script ${file(d?.url)}`;
    if (/GC|gc/.test(e.name)) return 'garbage collection';
    if (/^(UpdateLayoutTree|Layout|RecalculateStyles|ParseAuthorStyleSheet|InvalidateLayout|ScheduleStyleRecalculation)$/.test(e.name)) return 'style & layout';
    if (/^(Paint|PaintImage|UpdateLayer|UpdateLayerTree|PrePaint|Layerize|CompositeLayers|Commit|RasterTask)$/.test(e.name)) return 'paint & commit';
    if (/^(ParseHTML|ResourceReceivedData|ResourceFinish|ResourceSendRequest|ResourceReceiveResponse)$/.test(e.name)) return 'HTML & resources';
    return e.name;
  };
  const self = [...selfTimes(main, kind)].filter(([, ms]) => ms >= 15).sort((a, b) => b[1] - a[1]).slice(0, 12);
  const frames = inRun.filter((e) => e.name === 'DrawFrame' && e.pid === start.pid).length;
  const animationFrames = main.filter((e) => e.name === 'FireAnimationFrame').length;
  const firstEval = main
    .filter((e) => /^(v8\.evaluateModule|EvaluateScript)$/.test(e.name))
    .sort((a, b) => a.ts - b.ts)
    .map((e) => `${file(e.args?.data?.url)}@${Math.round((e.ts - t0) / 1000)}`)
    .slice(0, 4)
    .join(' ');
  const fmt = (g: string) => `${g} ${Math.round(busy.get(g) ?? 0)}`;
  // The page thread's long tasks in order, each with what took most of it.
  const tasks = main.filter((e) => e.ph === 'X' && TASK.test(e.name) && (e.dur ?? 0) >= 40_000).sort((a, b) => a.ts - b.ts);
  const long = tasks.map((task) => {
    const end = task.ts + (task.dur ?? 0);
    const inside = selfTimes(
      main.filter((e) => e !== task && e.ts >= task.ts && e.ts + (e.dur ?? 0) <= end),
      kind,
    );
    const top = [...inside].sort((a, b) => b[1] - a[1]).slice(0, 2);
    return `@${Math.round((task.ts - t0) / 1000)}+${Math.round((task.dur ?? 0) / 1000)} ${top.map(([k, ms]) => `${k} ${Math.round(ms)}`).join(', ')}`;
  });
  return [
    `  busy ms: ${['page thread', 'workers', 'page compositor', 'page other', 'GPU process', 'browser'].map(fmt).join(' · ')}; frames drawn ${frames}, animation frames ${animationFrames}`,
    `  first module runs (ms): ${firstEval || '–'}`,
    `  page thread self ms: ${self.map(([k, ms]) => `${k} ${Math.round(ms)}`).join(' · ')}`,
    `  page thread tasks over 40 ms (start+ms): ${long.join(' | ')}`,
  ];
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
          const cdp = TRACE ? await startTrace(p, FIRST_IDLE_TRACE) : null;
          const cpuBefore = descendantsCpuMs(isChromium);
          await p.goto(kind === 'floor' ? `${floor.url}/?z=${zoom}` : `${app.url}/`);
          await p.waitForFunction(() => {
            const m = (window as unknown as { __benchMarks?: Marks }).__benchMarks;
            return m?.firstIdle !== undefined || m?.timedOut !== undefined;
          }, null, { timeout: 150_000 });
          const cpu = descendantsCpuMs(isChromium) - cpuBefore;
          runs.push({ ...(await p.evaluate(() => (window as unknown as { __benchMarks: Marks }).__benchMarks)), cpu });
          console.log(`chromium ${kind} z${zoom}: ${JSON.stringify(runs.at(-1))}`);
          if (cdp) console.log(traceSummary(await stopTrace(cdp), runs.at(-1)!.firstIdle ?? 150_000).join('\n'));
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
            if (SHOTS) execFileSync('import', ['-display', x.display, '-window', 'root', join(SHOTS, `firstidle-host-${kind.split(',')[0].replace(' ', '-')}-z${zoom}-${i + 1}.png`)]);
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
  console.log('zoom  case                      archive    map  style  first idle   ×floor     CPU   ×floor  frames   block     gap   runs (first idle)');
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
          median(runs.map((m) => m.mapCreated ?? NaN)),
        )} ${ms(median(runs.map((m) => m.styleLoaded ?? NaN)))}      ${ms(idle)}   ${ratio.padStart(6)}  ${ms(cpu)}   ${cpuRatio.padStart(
          6,
        )}  ${ms(median(runs.map((m) => m.renders ?? NaN)))}  ${ms(median(runs.map((m) => m.longestBlock ?? NaN)))}  ${ms(
          median(runs.map((m) => m.longestGap ?? NaN)),
        )}   ${runs.map((m) => (m.firstIdle === undefined ? 'timeout' : Math.round(m.firstIdle))).join(' ')}`,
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
  if (SHOTS) mkdirSync(SHOTS, { recursive: true });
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
