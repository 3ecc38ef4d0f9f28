// The desktop host on a network that reaches no map server (this test's
// machine reaches none): starting in "auto", the application must end on the
// offline basemap from its bundle with placed labels and say so once; built
// without the archive, it must say what to do. A driver script in the page
// reports through a download. Needs a native build (ORDAVIA_NATIVE or
// build/native) and the web build (dist/).
import { describe, expect, it } from 'vitest';
import { cpSync, existsSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { DIST } from './server';
import { driverHelpers, hostBuildPresent, linkHost, runHostUntilReport, xServerForTests } from './host';
import { MSG_ONLINE_FAILED_NO_ARCHIVE, MSG_ONLINE_FALLBACK } from '../map/basemap';
import { TERMS_VERSION } from '../panels/terms';

const OUT = resolve(import.meta.dirname, '..', 'build', 'host-fallback');
const REPORT = 'ordavia-fallback.json';
const ready = hostBuildPresent() && existsSync(join(DIST, 'packs', 'hanoi-basemap.pmtiles'));

interface Report {
  error?: string;
  basemapKey: string;
  labels: string[];
  toasts: string[];
  notice: string | null;
  outside: string[];
}

/**
 * The driver: starts the application in "auto", records every toast, waits
 * until the map settles on a basemap (the offline one when `archive`, else the
 * notice) and downloads what it saw.
 */
function driver(archive: boolean): string {
  return `(() => {
  localStorage.setItem('ordavia.settings', ${JSON.stringify(JSON.stringify({ basemap: 'auto', acceptedTerms: TERMS_VERSION, motion: false }))});
  const outside = [];
  const pageFetch = window.fetch;
  window.fetch = function (input, init) {
    const url = String(input instanceof Request ? input.url : input);
    if (!url.startsWith(location.origin)) outside.push(url);
    return pageFetch.call(this, input, init);
  };
  const toasts = [];
  new MutationObserver((records) => {
    for (const r of records) for (const n of r.addedNodes)
      if (n instanceof HTMLElement && n.classList.contains('toast')) toasts.push(n.textContent || '');
  }).observe(document, { childList: true, subtree: true });
${driverHelpers(REPORT)}
  const seen = { basemapKey: '', labels: [], toasts, notice: null, outside };
  (async () => {
    const { map, view } = await until('the map', () => window.__ordaviaE2E);
    if (${archive}) {
      await until('the offline basemap drawn', () =>
        /^offline:(true|false):[1-9][0-9]*$/.test(view.basemapKey) && view.styleLoaded && map.loaded() && map.areTilesLoaded());
      await until('the message', () => toasts.length > 0, 30000);
      const symbols = map.getStyle().layers.filter((l) => l.type === 'symbol').map((l) => l.id);
      seen.labels = [...new Set(map.queryRenderedFeatures({ layers: symbols }).map((f) => String(f.properties['name:vi'] ?? f.properties.name ?? '')).filter(Boolean))];
    } else {
      await until('the notice', () => document.querySelector('.map-notice'));
    }
    // A moment for a second message to show, were there one.
    await sleep(1500);
    seen.basemapKey = view.basemapKey;
    seen.notice = document.querySelector('.map-notice')?.textContent ?? null;
    download(seen);
  })().catch((e) => download({ ...seen, error: String(e && e.message || e) }));
})();`;
}

const x = xServerForTests(OUT, ready);

describe.skipIf(!ready)('desktop host, online basemap unreachable', () => {
  it('"auto" ends on the bundled offline basemap with labels, said once', async () => {
    const script = join(OUT, 'driver-archive.js');
    writeFileSync(script, driver(true));
    const exe = linkHost(DIST, OUT, 'fallback', script);
    const { text } = await runHostUntilReport(exe, x(), REPORT);
    expect(text, 'no report from the host').not.toBe('');
    const report = JSON.parse(text) as Report;
    expect(report.error).toBeUndefined();
    expect(report.basemapKey).toMatch(/^offline:(true|false):[1-9]\d*$/);
    expect(report.labels.some((l) => /[ăđĩũơưạ-ỹĂĐĨŨƠƯẠ-Ỹ]/.test(l))).toBe(true);
    expect(report.toasts).toEqual([MSG_ONLINE_FALLBACK]);
    expect(report.notice).toBeNull();
    // the online style was tried first
    expect(report.outside.some((u) => u.includes('/styles/'))).toBe(true);
  }, 300_000);

  it('"auto" without an archive says what to do', async () => {
    const web = join(OUT, 'web-without-archive');
    cpSync(DIST, web, { recursive: true, filter: (src) => !src.endsWith('hanoi-basemap.pmtiles') });
    const script = join(OUT, 'driver-none.js');
    writeFileSync(script, driver(false));
    const exe = linkHost(web, OUT, 'fallback_none', script);
    const { text } = await runHostUntilReport(exe, x(), REPORT);
    expect(text, 'no report from the host').not.toBe('');
    const report = JSON.parse(text) as Report;
    expect(report.error).toBeUndefined();
    expect(report.notice).toBe(MSG_ONLINE_FAILED_NO_ARCHIVE);
    expect(report.toasts).toEqual([]);
    expect(report.basemapKey).toMatch(/^vector:(true|false):0$/);
  }, 300_000);
});
