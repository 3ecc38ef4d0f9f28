// Importing a generated 50 MB / 200,000-feature file in Chromium through the
// import panel, over the built web edition (dist/): time to the preview
// (read, validate, statistics), time to add (store write, overlay), time to
// list and draw it again after a reload, and the longest main-thread blocks
// (long tasks, and the gaps of a heartbeat in the page: e2e/heartbeat.ts);
// then the floor of the reload: a bare page drawing the same layer.
import { afterAll, beforeAll, it } from 'vitest';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer, type StaticServer } from '../../e2e/server';
import { openSession, type Session } from '../../e2e/browser';
import { startTrace, stopTrace } from '../../e2e/trace';
import { HEARTBEAT_SCRIPT, heartbeatLine, type HeartbeatTake } from '../../e2e/heartbeat';
import { buildFloorPage } from '../../map/bench/floor/build';
import { MAX_IMPORT_BYTES, MAX_IMPORT_FEATURES } from '../geojson';
import { encodeBody } from '../layerBody';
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
  await session.context.addInitScript(HEARTBEAT_SCRIPT);
  // Long tasks (> 50 ms) of the main thread, recorded from the first script on.
  await session.context.addInitScript(() => {
    const w = window as unknown as { __longTasks: { start: number; duration: number }[] };
    w.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) w.__longTasks.push({ start: e.startTime, duration: e.duration });
    }).observe({ type: 'longtask', buffered: true });
    // When the parts of "reload → list" first show, on the page's clock (ms
    // from the navigation's start): the tab click is when the page received it.
    const marks: Record<string, number> = {};
    (window as unknown as { __marks: Record<string, number> }).__marks = marks;
    const watched: [string, string][] = [
      ['frame', '.frame'],
      ['panel', '.ud-device'],
      ['list', '.ud-device[data-loaded]'],
      ['answer', '#ly-h-user-hits'],
    ];
    const look = () => {
      for (const [name, selector] of watched) if (!(name in marks) && document.querySelector(selector)) marks[name] = performance.now();
    };
    new MutationObserver(look).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-loaded'] });
    document.addEventListener('click', () => (marks.click ??= performance.now()), { capture: true });
    // Frames the page draws with WebGL: a frame counts when it issued draw
    // calls; the calls and their vertices tell how heavy the frames were.
    const frames = { frames: 0, calls: 0, vertices: 0 };
    (window as unknown as { __frames: typeof frames }).__frames = frames;
    let drewThisFrame = false;
    for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
      const drawElements = proto.drawElements;
      proto.drawElements = function (this: WebGLRenderingContext, mode: number, count: number, type: number, offset: number) {
        frames.calls++;
        frames.vertices += count;
        drewThisFrame = true;
        return drawElements.call(this, mode, count, type, offset);
      };
      const drawArrays = proto.drawArrays;
      proto.drawArrays = function (this: WebGLRenderingContext, mode: number, first: number, count: number) {
        frames.calls++;
        frames.vertices += count;
        drewThisFrame = true;
        return drawArrays.call(this, mode, first, count);
      };
    }
    const tick = () => {
      if (drewThisFrame) frames.frames++;
      drewThisFrame = false;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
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

/** The heartbeat's gaps taken with the last long tasks. */
let lastHeartbeat: HeartbeatTake | null = null;

/** The long tasks of `page` (the application's by default) since the last call; the heartbeat's gaps are taken with them. */
async function longTasks(page = session.page): Promise<Block[]> {
  const [tasks, heartbeat] = await page.evaluate(() => {
    const w = window as unknown as { __longTasks: Block[]; __heartbeat?: { take(): HeartbeatTake } };
    return [w.__longTasks.splice(0), w.__heartbeat?.take() ?? null] as const;
  });
  lastHeartbeat = heartbeat;
  return tasks;
}

/** The WebGL frames drawn since the last call (see the init script), as one line of the report. */
async function framesDrawn(): Promise<string> {
  const f = await session.page.evaluate(() => {
    const w = window as unknown as { __frames: { frames: number; calls: number; vertices: number } };
    const taken = { ...w.__frames };
    Object.assign(w.__frames, { frames: 0, calls: 0, vertices: 0 });
    return taken;
  });
  return `frames drawn ${f.frames}, draw calls ${f.calls}, vertices ${(f.vertices / 1e6).toFixed(1)} M`;
}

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
  if (lastHeartbeat) console.log(`  heartbeat: ${heartbeatLine(lastHeartbeat)}`);
}

/** The marks of the current page (see the init script) and its load event, in ms from navigation start. */
async function pageMarks(): Promise<Record<string, number>> {
  return session.page.evaluate(() => {
    const marks = { ...(window as unknown as { __marks: Record<string, number> }).__marks };
    const nav = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming | undefined;
    if (nav) {
      marks.dom = nav.domContentLoadedEventEnd;
      marks.load = nav.loadEventEnd;
    }
    const readAhead = performance.getEntriesByName('ordavia:user-layers-read-ahead')[0];
    if (readAhead) marks.readAhead = readAhead.startTime;
    for (const m of performance.getEntriesByType('mark')) {
      if (m.name.startsWith('ordavia:') && !(m.name in marks)) marks[m.name] = m.startTime;
    }
    return marks;
  });
}

/**
 * When the user overlay was given to the renderer, when its data was loaded
 * there (parsed and indexed in its worker) and when the map was seen idle
 * with it, in ms on the page's clock from `from`.
 */
async function reportOverlayMarks(from: number): Promise<void> {
  const marks = await session.page.evaluate(() => {
    const last = (prefix: string) =>
      performance
        .getEntriesByType('mark')
        .filter((m) => m.name.startsWith(prefix + 'ov-user-'))
        .map((m) => m.startTime)
        .pop();
    return { set: last('ordavia:overlay-set:'), data: last('ordavia:overlay-data:'), now: performance.now() };
  });
  const at = (ms: number | undefined) => (ms === undefined ? '—' : (ms - from).toFixed(0));
  console.log(`  overlay: given to the renderer ${at(marks.set)}, data loaded ${at(marks.data)}, seen idle ${at(marks.now)} ms`);
}

/** "reload → list" in its parts, on the page's clock. */
function reportParts(marks: Record<string, number>) {
  const at = (name: string) => (marks[name] === undefined ? '—' : `${marks[name].toFixed(0)}`);
  console.log(
    `  page clock: DOM ready ${at('dom')}, load event ${at('load')}, frame ${at('frame')}, ` +
      `tab click received ${at('click')}, panel ${at('panel')}, list ${at('list')} ms`,
  );
  const timeline = Object.entries(marks)
    .filter(([name]) => name.startsWith('ordavia:'))
    .sort((a, b) => a[1] - b[1])
    .map(([name, ms]) => `${name.slice('ordavia:'.length)} ${ms.toFixed(0)}`);
  console.log(`  marks: ${timeline.join(', ')}`);
}

/** The page's JS heap in use now, in bytes. */
async function heapUsed(): Promise<number> {
  const cdp = await session.context.newCDPSession(session.page);
  await cdp.send('Performance.enable');
  const { metrics } = await cdp.send('Performance.getMetrics');
  await cdp.detach().catch(() => {});
  return metrics.find((m) => m.name === 'JSHeapUsedSize')?.value ?? 0;
}

/** Samples the page's JS heap (Chrome DevTools protocol) until stopped; yields the peak in bytes. */
async function heapSampler(): Promise<{ stop(): Promise<number> }> {
  const cdp = await session.context.newCDPSession(session.page);
  await cdp.send('Performance.enable');
  let peak = 0;
  let running = true;
  const sample = async () => {
    while (running) {
      try {
        const { metrics } = await cdp.send('Performance.getMetrics');
        const used = metrics.find((m) => m.name === 'JSHeapUsedSize')?.value ?? 0;
        if (used > peak) peak = used;
      } catch {
        // A page being reloaded answers nothing for a moment.
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  };
  const loop = sample();
  return {
    async stop() {
      running = false;
      await loop;
      await cdp.detach().catch(() => {});
      return peak;
    },
  };
}

/** The map is idle and draws an overlay whose renderer ids start with `prefix`. */
const mapIdleDrawing = (prefix: string) =>
  session.page.waitForFunction(
    (p) => {
      const map = (window as unknown as { __ordaviaE2E?: { map: { loaded(): boolean; getLayersOrder(): string[] } } })
        .__ordaviaE2E?.map;
      // The layer order, not the whole style: copying the style every 100 ms would load the page itself.
      return !!map && map.loaded() && map.getLayersOrder().some((s) => s.startsWith(p));
    },
    prefix,
    { timeout: 300_000, polling: 100 },
  );

/** The map is idle and draws a user layer. */
const mapIdleWithUserOverlay = () => mapIdleDrawing('ov-user-');

/**
 * Moves the map over a parcel of the generated grid at zoom 17 and waits
 * until it is idle there; the long tasks and frames of the move are not
 * counted in the phase that follows.
 */
async function overParcel(): Promise<void> {
  await session.page.evaluate(() => {
    const map = (window as unknown as { __ordaviaE2E: { map: { jumpTo(o: object): void } } }).__ordaviaE2E.map;
    map.jumpTo({ center: [105.7002 + 0.0006 * 250, 20.9002 + 0.0006 * 200], zoom: 17 });
  });
  await mapIdleWithUserOverlay();
  await longTasks();
  await framesDrawn();
}

interface CpuProfile {
  nodes: { id: number; callFrame: { functionName: string; url: string; lineNumber: number; columnNumber: number } }[];
  samples?: number[];
  timeDeltas?: number[];
}

/** Prints the functions of a CPU profile that took the most time themselves. */
function printProfile(title: string, profile: CpuProfile): void {
  const self = new Map<string, number>();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const deltas = profile.timeDeltas ?? [];
  (profile.samples ?? []).forEach((id, i) => {
    const n = byId.get(id);
    if (!n) return;
    const f = n.callFrame;
    const key = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (deltas[i] ?? 0) / 1000);
  });
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  const idle = self.get('(idle) :0:0') ?? 0;
  console.log(`  ${title}: ${total.toFixed(0)} ms sampled (${(total - idle).toFixed(0)} ms busy); most self time:`);
  for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 20)) console.log(`    ${ms.toFixed(0).padStart(7)} ms  ${key}`);
}

/**
 * With ORDAVIA_BENCH_PROFILE set, a CPU profile of the page's thread over one
 * phase, and one of each of its workers (the renderer's tile worker, the
 * layers' worker): the functions that took the most time themselves are printed.
 */
async function cpuProfiler(label: string): Promise<{ stop(): Promise<void> }> {
  if (!process.env.ORDAVIA_BENCH_PROFILE) return { async stop() {} };
  const cdp = await session.context.newCDPSession(session.page);
  // The workers are reached through the page's session: each one's protocol
  // messages travel wrapped in messages of the target domain.
  let nextId = 1;
  const pending = new Map<number, (result: unknown) => void>();
  const workers = new Map<string, string>();
  const toWorker = (sessionId: string, method: string, params: object = {}) =>
    new Promise<unknown>((resolve) => {
      const id = nextId++;
      pending.set(id, resolve);
      setTimeout(() => resolve(null), 10_000);
      void cdp
        .send('Target.sendMessageToTarget', { sessionId, message: JSON.stringify({ id, method, params }) })
        .catch(() => resolve(null));
    });
  cdp.on('Target.receivedMessageFromTarget', (e: { message: string }) => {
    const message = JSON.parse(e.message) as { id?: number; result?: unknown };
    if (message.id !== undefined) pending.get(message.id)?.(message.result ?? null);
  });
  const started: Promise<unknown>[] = [];
  // A worker that has gone (a reload) answers nothing.
  cdp.on('Target.detachedFromTarget', (e: { sessionId: string }) => workers.delete(e.sessionId));
  cdp.on('Target.attachedToTarget', (e: { sessionId: string; targetInfo: { type: string; url: string } }) => {
    if (e.targetInfo.type !== 'worker') return;
    workers.set(e.sessionId, e.targetInfo.url.split('/').pop() ?? e.targetInfo.url);
    started.push(
      (async () => {
        await toWorker(e.sessionId, 'Profiler.enable');
        await toWorker(e.sessionId, 'Profiler.setSamplingInterval', { interval: 1000 });
        await toWorker(e.sessionId, 'Profiler.start');
        await toWorker(e.sessionId, 'Runtime.runIfWaitingForDebugger');
      })(),
    );
  });
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 1000 });
  await cdp.send('Profiler.start');
  await cdp.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: false, flatten: false });
  return {
    async stop() {
      const { profile } = await cdp.send('Profiler.stop');
      await Promise.race([Promise.all(started), new Promise((r) => setTimeout(r, 10_000))]);
      printProfile(`profile of "${label}", page`, profile as CpuProfile);
      for (const [sessionId, name] of workers) {
        const result = (await toWorker(sessionId, 'Profiler.stop')) as { profile?: CpuProfile } | null;
        if (result?.profile) printProfile(`profile of "${label}", worker ${name}`, result.profile);
      }
      await cdp.detach().catch(() => {});
    },
  };
}

/**
 * With ORDAVIA_BENCH_TRACE set, a Chromium trace of the page over one phase:
 * each main-thread task over 200 ms is printed with the events inside it that
 * took the most time (garbage collection, script by function, drawing, …).
 */
async function tracer(label: string): Promise<{ stop(): Promise<void> }> {
  if (!process.env.ORDAVIA_BENCH_TRACE) return { async stop() {} };
  const cdp = await startTrace(
    session.page,
    'devtools.timeline,disabled-by-default-devtools.timeline,v8,v8.execute,disabled-by-default-v8.gc,blink,gpu',
  );
  return {
    async stop() {
      const events = await stopTrace(cdp);
      const mains = new Set(
        events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`),
      );
      const onMain = events.filter((e) => e.ph === 'X' && mains.has(`${e.pid}:${e.tid}`) && (e.dur ?? 0) > 0);
      const tasks = onMain.filter((e) => e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask');
      const long = tasks.filter((e) => (e.dur ?? 0) > 200_000).sort((a, b) => (b.dur ?? 0) - (a.dur ?? 0));
      console.log(`  trace of "${label}": ${long.length} main-thread tasks over 200 ms`);
      for (const task of long.slice(0, 8)) {
        const end = task.ts + (task.dur ?? 0);
        const inside = new Map<string, number>();
        for (const e of onMain) {
          if (e === task || e.pid !== task.pid || e.tid !== task.tid || e.ts < task.ts || e.ts + (e.dur ?? 0) > end) continue;
          if (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask') continue;
          const d = e.args?.data;
          const key = d?.functionName ? `${e.name} ${d.functionName} ${(d.url ?? '').split('/').pop()}` : d?.type ? `${e.name} ${d.type}` : e.name;
          inside.set(key, (inside.get(key) ?? 0) + (e.dur ?? 0) / 1000);
        }
        const top = [...inside].sort((a, b) => b[1] - a[1]).slice(0, 7);
        console.log(`    ${((task.dur ?? 0) / 1000).toFixed(0).padStart(6)} ms: ${top.map(([k, ms]) => `${k} ${ms.toFixed(0)}`).join(' | ')}`);
        // Serialising on the page's thread (a message or a stored value): the
        // calls around the longest one show whose it is.
        const serialise = onMain
          .filter((e) => e.name === 'SerializedScriptValueFactory::create' && e.pid === task.pid && e.tid === task.tid && e.ts >= task.ts && e.ts < end)
          .sort((a, b) => (b.dur ?? 0) - (a.dur ?? 0))[0];
        if (serialise && (serialise.dur ?? 0) > 20_000) {
          const around = onMain
            .filter((e) => e.pid === task.pid && e.tid === task.tid && e.ts <= serialise.ts && e.ts + (e.dur ?? 0) >= serialise.ts + (serialise.dur ?? 0))
            .sort((a, b) => a.ts - b.ts || (b.dur ?? 0) - (a.dur ?? 0))
            .map((e) => {
              const d = e.args?.data;
              return d?.functionName || d?.url ? `${e.name}(${d.functionName ?? ''} ${(d.url ?? '').split('/').pop()})` : e.name;
            });
          console.log(`      serialising ${((serialise.dur ?? 0) / 1000).toFixed(0)} ms inside: ${around.join(' > ')}`);
        }
      }
    },
  };
}

/** The CPU profile and the trace of one phase, as the environment asks. */
async function profiler(label: string): Promise<{ stop(): Promise<void> }> {
  const watchers = [await cpuProfiler(label), await tracer(label)];
  return {
    async stop() {
      for (const w of watchers) await w.stop();
    },
  };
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
  // The floor of "reload → list": the same steps with nothing stored.
  const floorProfile = await profiler('reload → list, nothing stored');
  let t = Date.now();
  await page.reload();
  const loaded = Date.now() - t;
  await page.waitForSelector('.frame');
  const framed = Date.now() - t;
  await page.getByRole('tab', { name: 'Dữ liệu' }).click();
  await page.waitForSelector('.ud-device[data-loaded]', { timeout: 300_000 });
  report('reload → list, nothing stored', Date.now() - t, await longTasks());
  console.log(`  automation: load event after ${loaded} ms, application frame after ${framed} ms`);
  reportParts(await pageMarks());
  await floorProfile.stop();
  // The start-up's reference layers are drawn before the import begins: their
  // first frames would otherwise fall into the preview's figures.
  await mapIdleDrawing('ov-ref-');
  await page.waitForTimeout(500);
  await longTasks();
  await framesDrawn();
  const heap = await heapSampler();
  console.log(`page JS heap before the import: ${((await heapUsed()) / 1048576).toFixed(0)} MB`);
  const all: Block[] = [];
  const phase = async (label: string, ms: number) => {
    const blocks = await longTasks();
    all.push(...blocks);
    report(label, ms, blocks);
    console.log(`  ${await framesDrawn()}`);
  };

  // The form's appearance on the page's own clock as well: the wait below polls, coarsely once it has waited a while.
  const pickedAt = await page.evaluate(() => {
    const w = window as unknown as { __formAt: number };
    w.__formAt = 0;
    new MutationObserver((_, observer) => {
      if (!document.querySelector('.ud-form')) return;
      w.__formAt = performance.now();
      observer.disconnect();
    }).observe(document.body, { childList: true, subtree: true });
    return performance.now();
  });
  t = Date.now();
  await page.locator('.ud-picker').setInputFiles(path);
  await page.waitForSelector('.ud-form', { timeout: 300_000 });
  await phase('read + validate + stats (preview)', Date.now() - t);
  const formAt = await page.evaluate(() => (window as unknown as { __formAt: number }).__formAt);
  console.log(`  preview on the page's clock: ${(formAt - pickedAt).toFixed(0)} ms`);
  console.log('  preview:', (await page.locator('.ud-stat-value').allTextContents()).join(' | '));

  await page.getByLabel('Nguồn dữ liệu (bắt buộc)').fill('Benchmark');
  await page.getByLabel(/Tôi có quyền sử dụng dữ liệu này/).check();
  await longTasks();
  await framesDrawn();
  let profile = await profiler('add → overlay drawn, map idle');
  const clickedAt = await page.evaluate(() => performance.now());
  t = Date.now();
  const t0 = t;
  await page.getByRole('button', { name: 'Thêm vào bản đồ' }).click();
  await page.getByText('Đã thêm 200.000 đối tượng. Dữ liệu chỉ lưu trên thiết bị này.').waitFor({ timeout: 300_000 });
  await phase('add (until the toast)', Date.now() - t);

  // The map's own work on the overlay, until it is idle again.
  t = Date.now();
  await mapIdleWithUserOverlay();
  await phase('  then map idle with the overlay', Date.now() - t);
  await reportOverlayMarks(clickedAt);
  // "Add" waits for the stored form, which the workers build after the preview:
  // a person filling the form in gives them that time, the automation does not.
  const storedForm = await page.evaluate(() => performance.getEntriesByName('ordavia:stored-form').pop()?.startTime);
  if (storedForm !== undefined) {
    console.log(`  stored form ready ${(storedForm - formAt).toFixed(0)} ms after the preview, ${(storedForm - clickedAt).toFixed(0)} ms after the click`);
  }
  console.log(`${'add → overlay drawn, map idle'.padEnd(34)} ${String(Date.now() - t0).padStart(6)} ms`);
  await profile.stop();

  // A click inside a parcel: the information panel lists it.
  await overParcel();
  t = Date.now();
  await page.locator('.map-area canvas').first().click({ position: await canvasCentre() });
  await page.waitForSelector('#ly-h-user-hits', { timeout: 60_000 });
  await phase('click → point information', Date.now() - t);

  profile = await profiler('reload → list and overlay');
  t = Date.now();
  await page.reload();
  console.log(`  reload: load event after ${Date.now() - t} ms`);
  await page.waitForSelector('.frame');
  await page.getByRole('tab', { name: 'Dữ liệu' }).click();
  await page.getByText('1 lớp tự nhập, tổng 200.000 đối tượng.').waitFor({ timeout: 300_000 });
  const listed = Date.now() - t;
  await mapIdleWithUserOverlay();
  reportParts(await pageMarks());
  await reportOverlayMarks(0);
  await phase(`reload → list (${listed} ms) and overlay back`, Date.now() - t);
  await profile.stop();

  // The first click after the reload: the layer worker reads the stored layer
  // unless it has already read it ahead.
  await overParcel();
  profile = await profiler('reload → first click answered');
  const sinceReload = Date.now() - t;
  t = Date.now();
  await page.locator('.map-area canvas').first().click({ position: await canvasCentre() });
  await page.waitForSelector('#ly-h-user-hits', { timeout: 120_000 });
  await phase(`reload → first click answered (click ${sinceReload} ms after the reload)`, Date.now() - t);
  const marks = await pageMarks();
  console.log(
    `  page clock: answered ${marks.answer?.toFixed(0)} ms after the reload's start; ` +
      (marks.readAhead === undefined ? 'no read ahead' : `read ahead from ${marks.readAhead.toFixed(0)} ms`),
  );
  await profile.stop();

  const peak = await heap.stop();
  const longest = [...all].sort((a, b) => b.duration - a.duration)[0]?.duration ?? 0;
  console.log(`longest main-thread block overall: ${longest.toFixed(0)} ms; page JS heap peak ${(peak / 1048576).toFixed(0)} MB`);

  await overlayFloor(path);
  // Every phase waits up to minutes on a busy machine.
}, 1_800_000);

/**
 * The floor of "reload → list and overlay back": the bare renderer page
 * (map/bench/floor) with the online raster style the application shows here,
 * the application's reader in the tile workers and the map copy of the same
 * file, made by the application's own encoding, drawn as the application
 * draws it at its first view, and nothing else. Loaded twice in the same
 * browser; the second load (warm caches, as a reload) is the floor.
 */
async function overlayFloor(path: string): Promise<void> {
  const pub = join(scratch, 'floor-public');
  mkdirSync(pub);
  const body = encodeBody(JSON.parse(readFileSync(path, 'utf8')));
  writeFileSync(join(pub, 'layer.json'), await body.drawing!.text());
  const floor = await startServer(await buildFloorPage(join(scratch, 'floor'), pub));
  const page = await session.context.newPage();
  // The context fails every address but the application's: the floor's own are let through.
  await page.route((url) => url.href.startsWith(floor.url), (route) => route.continue());
  try {
    for (const round of ['first load', 'second load']) {
      const t = Date.now();
      if (round === 'first load') await page.goto(`${floor.url}/?overlay=/layer.json&features=${body.count}&z=11`);
      else await page.reload();
      await page.waitForFunction(() => document.title === 'floor idle', undefined, { timeout: 300_000, polling: 100 });
      const ms = Date.now() - t;
      report(`floor of the reload, ${round}`, ms, await longTasks(page));
      const marks = await page.evaluate(() => (window as unknown as { __benchMarks: Record<string, number> }).__benchMarks);
      console.log(
        `  floor page clock: style ${marks.styleLoaded?.toFixed(0)}, overlay given ${marks.overlaySet?.toFixed(0)}, ` +
          `data loaded ${marks.overlayData?.toFixed(0)}, idle ${marks.firstIdle?.toFixed(0)} ms`,
      );
    }
  } finally {
    await page.close();
    await floor.close();
  }
}

async function canvasCentre() {
  const box = await session.page.locator('.map-area canvas').first().boundingBox();
  return { x: Math.round((box?.width ?? 800) / 2), y: Math.round((box?.height ?? 600) / 2) };
}
