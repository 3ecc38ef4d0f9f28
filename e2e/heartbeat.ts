// Blocks of a page's main thread measured from inside the page, for the
// benchmarks: a chain of zero-delay timers (each callback schedules the next;
// the browser runs them about every 4 ms when the thread is free) records
// every gap between two callbacks. A gap of more than 50 ms is a block: a
// task (script, style, layout, drawing, garbage collection) held the thread.
// Unlike long-task entries, which WebKitGTK accepts to observe but never
// reports, it works the same in Chromium and in the desktop host.

/** A gap between two callbacks of the chain: when it began and how long it lasted, in ms on the page's clock. */
export interface Gap {
  start: number;
  duration: number;
}

/** The gaps of the chain since the last take: the longest one, and every one over 50 ms. */
export interface HeartbeatTake {
  longest: number;
  blocks: Gap[];
}

/**
 * The script that starts the chain (run at document start, before the
 * page's own scripts), as text. It defines `window.__heartbeat` with
 * `take()`, which yields a HeartbeatTake since the last take and starts
 * afresh, and `blocksBefore(ms)`, the blocks begun before that time on the
 * page's clock since the chain began (kept apart from `take`).
 */
export const HEARTBEAT_SCRIPT = `(() => {
  if (window.__heartbeat) return;
  const BLOCK_MS = 50;
  let last = performance.now();
  let longest = 0;
  let blocks = [];
  const all = [];
  const beat = () => {
    const now = performance.now();
    const gap = now - last;
    if (gap > longest) longest = gap;
    if (gap > BLOCK_MS) {
      blocks.push({ start: last, duration: gap });
      all.push({ start: last, duration: gap });
    }
    last = now;
    setTimeout(beat, 0);
  };
  setTimeout(beat, 0);
  window.__heartbeat = {
    take() {
      const out = { longest, blocks };
      longest = 0;
      blocks = [];
      return out;
    },
    blocksBefore(ms) {
      return all.filter((b) => b.start < ms);
    },
  };
})();`;

/** "longest 123 ms, 4 over 50 ms (310 ms)": a take as one line of a report. */
export function heartbeatLine(take: HeartbeatTake): string {
  const total = take.blocks.reduce((s, b) => s + b.duration, 0);
  const top = [...take.blocks]
    .sort((a, b) => b.duration - a.duration)
    .slice(0, 4)
    .map((b) => b.duration.toFixed(0));
  return `longest gap ${take.longest.toFixed(0)} ms, ${take.blocks.length} over 50 ms (${total.toFixed(0)} ms${top.length ? '; ' + top.join(', ') : ''})`;
}
