// One driver script in the page, run in Chromium or in the desktop host, for
// benchmarks that compare the two: the script does the work in the page and
// ends by setting `window.__benchReport` and downloading it as `report`
// (see driverHelpers' `download`); each side yields the report it gave.
import { expect } from 'vitest';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startServer } from './server';
import { openSession } from './browser';
import { linkHost, runHostUntilReport, type XServer } from './host';

/** The driver's last step, as script text: hands `value` over on both sides. */
export function finishWith(value: string): string {
  return `window.__benchReport = ${value}; download(${value});`;
}

/** Serves `web` to a fresh Chromium with the driver run at document start (other addresses fail); yields its report. */
export async function reportFromChromium<T>(web: string, driver: string, timeoutMs: number): Promise<T> {
  const server = await startServer(web);
  const session = await openSession();
  try {
    await session.context.route(
      (url) => !url.href.startsWith(server.url),
      (route) => route.abort(),
    );
    await session.context.addInitScript(driver);
    session.page.setDefaultTimeout(timeoutMs);
    await session.page.goto(server.url + '/');
    await session.page.waitForFunction(() => (window as unknown as { __benchReport?: unknown }).__benchReport, undefined, {
      timeout: timeoutMs,
      polling: 200,
    });
    return await session.page.evaluate(() => (window as unknown as { __benchReport: T }).__benchReport);
  } finally {
    await session.close();
    await server.close();
  }
}

/** Links a host around `web` with the driver (written into `out`) injected into its page. */
export function drivenHost(web: string, out: string, name: string, driver: string): string {
  const script = join(out, `${name}-driver.js`);
  writeFileSync(script, driver);
  return linkHost(web, out, name, script);
}

/** Runs a host linked by drivenHost in a fresh profile on `x` until it downloads `report`; yields the report. */
export async function reportFromHost<T>(exe: string, x: XServer, report: string, timeoutMs: number): Promise<T> {
  const { text } = await runHostUntilReport(exe, x, report, timeoutMs);
  expect(text, `no report from the host (${exe})`).toMatch(/}$/);
  return JSON.parse(text) as T;
}
