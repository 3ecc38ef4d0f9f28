// Debian's Chromium driven by playwright-core (never a downloaded browser).
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const CHROMIUM = process.env.ORDAVIA_CHROMIUM ?? '/usr/bin/chromium';

const FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--enable-unsafe-swiftshader',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface Session {
  context: BrowserContext;
  page: Page;
  /** What the page has logged (console messages and uncaught errors). */
  log: PageLog;
  close(): Promise<void>;
}

/** One line of a page's log: `console.<type>: <text>` or `pageerror: <message>`. */
export type LogLine = string;

/** What a page logged, kept until taken, so that each test checks what happened while it ran. */
export interface PageLog {
  /** Lines logged since the last take (all of them, or those `keep` selects), oldest first; clears the log. */
  take(keep?: (line: LogLine) => boolean): LogLine[];
}

/** Starts keeping what `page` logs from now on. */
export function watchLog(page: Page): PageLog {
  let lines: LogLine[] = [];
  page.on('console', (msg) => lines.push(`console.${msg.type()}: ${msg.text()}`));
  page.on('pageerror', (err) => lines.push(`pageerror: ${err.message}`));
  return {
    take(keep = () => true) {
      const taken = lines.filter(keep);
      lines = [];
      return taken;
    },
  };
}

/** Lines of renderer errors (the map view logs them with "[map]") and uncaught errors of the page. */
export const pageTrouble = (line: LogLine) => line.startsWith('pageerror: ') || /^console\.\w+: \[map\]/.test(line);

/**
 * A fresh persistent profile (so storage survives reloads inside one test) with
 * one page. `options` are passed to the context (viewport, reducedMotion, …).
 */
export async function openSession(options: Parameters<typeof chromium.launchPersistentContext>[1] = {}): Promise<Session> {
  const profile = mkdtempSync(join(tmpdir(), 'ordavia-e2e-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: FLAGS,
    viewport: { width: 1280, height: 820 },
    ...options,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  page.on('console', (msg) => {
    if (process.env.ORDAVIA_E2E_CONSOLE) console.log(`[page ${msg.type()}] ${msg.text()}`);
  });
  return {
    context,
    page,
    log: watchLog(page),
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** A plain browser (no persistent profile), for tests that open several contexts. */
export async function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });
}
