// The desktop host reading a user file of several megabytes: large files are
// read by two workers, the second started by the first, which the system web
// view must allow. A driver script in the page picks a generated file (served
// from the application's own origin), waits for the preview or the refusal
// and reports through a download. Needs a native build (ORDAVIA_NATIVE or
// build/native) and the web build (dist/).
import { describe, expect, it } from 'vitest';
import { cpSync, existsSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { DIST } from './server';
import { driverHelpers, hostBuildPresent, linkHost, runHostUntilReport, xServerForTests } from './host';
import { TERMS_VERSION } from '../panels/terms';
import { generateCollection, generatePlaneCollection } from '../userdata/bench/generate';
import { computeImportStats, validateGeoJson } from '../userdata/geojson';
import { convertToWgs84, gridProjection } from '../userdata/gridConvert';
import { gridById } from '../userdata/grids';
import { statFigures } from '../userdata/importForm';

const OUT = resolve(import.meta.dirname, '..', 'build', 'host-import');
const REPORT = 'ordavia-import.json';
const ready = hostBuildPresent() && existsSync(join(DIST, 'index.html'));

interface Report {
  error?: string;
  /** The preview's figures or the refusal; for a file offered a grid conversion, the grids offered, the figures after converting by the first. */
  results: { file: string; figures: string[] | null; refusal: string | null; offer?: string[] }[];
}

/**
 * The driver: opens the data tab and picks each file in turn (a refusal
 * last), noting the preview's figures or the refusal; a file offered a grid
 * conversion is converted by the first grid offered.
 */
function driver(files: string[]): string {
  return `(() => {
  localStorage.setItem('ordavia.settings', ${JSON.stringify(JSON.stringify({ acceptedTerms: TERMS_VERSION, motion: false }))});
${driverHelpers(REPORT)}
  const seen = { results: [] };
  (async () => {
    const tab = await until('the data tab', () => [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.includes('Dữ liệu')));
    tab.click();
    for (const name of ${JSON.stringify(files)}) {
      const picker = await until('the file picker', () => document.querySelector('.ud-picker'));
      const blob = await (await fetch('/' + name)).blob();
      const picked = new DataTransfer();
      picked.items.add(new File([blob], name, { type: 'application/geo+json' }));
      picker.files = picked.files;
      picker.dispatchEvent(new Event('change', { bubbles: true }));
      let shown = await until('the preview, the refusal or an offer', () => document.querySelector('.ud-form') || document.querySelector('.ud-error-text') || document.querySelector('.ud-grid'));
      let offer;
      if (shown.classList.contains('ud-grid')) {
        offer = [...document.querySelectorAll('.ud-grid-option')].map((o) => o.dataset.grid);
        [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Chuyển sang WGS84').click();
        shown = await until('the converted preview', () => document.querySelector('.ud-form') || document.querySelector('.ud-grid-failure'));
      }
      seen.results.push({
        ...(offer ? { offer } : {}),
        file: name,
        figures: shown.classList.contains('ud-form') ? [...document.querySelectorAll('.ud-stat-value')].map((e) => e.textContent) : null,
        refusal: shown.classList.contains('ud-form') ? null : shown.textContent,
      });
      // Back to the picker for the next file.
      const back = document.querySelector('.ud-form') ? [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Hủy') : null;
      back?.click();
      await until('the picker again', () => !document.querySelector('.ud-form') && document.querySelector('.ud-picker'));
    }
    download(seen);
  })().catch((e) => download({ ...seen, error: String(e && e.message || e) }));
})();`;
}

const x = xServerForTests(OUT, ready);

/** Runs the host with `files` (name → text, picked in this order) beside the application's page; the driver's report. */
async function pickInHost(name: string, files: Record<string, string>): Promise<Report> {
  const web = join(OUT, `web-${name}`);
  cpSync(DIST, web, { recursive: true });
  for (const [file, text] of Object.entries(files)) writeFileSync(join(web, file), text);
  const script = join(OUT, `driver-${name}.js`);
  writeFileSync(script, driver(Object.keys(files)));
  const exe = linkHost(web, OUT, name, script);
  const { text: reported } = await runHostUntilReport(exe, x(), REPORT);
  expect(reported, 'no report from the host').not.toBe('');
  const report = JSON.parse(reported) as Report;
  expect(report.error).toBeUndefined();
  return report;
}

describe.skipIf(!ready)('desktop host, a large user file', () => {
  it('is read by two workers: a fault after the middle is found, a sound file previews as a read of the whole', async () => {
    const text = generateCollection(30000, 6 * 1024 * 1024);
    const faulty = text.replace('{"type":"Feature","properties":{"ten":"Lô 27000"', '{"type":"Featur","properties":{"ten":"Lô 27000"');
    expect(faulty).not.toBe(text);
    const report = await pickInHost('import', { 'lon.geojson': text, 'lon-loi.geojson': faulty });
    expect(report.results).toEqual([
      { file: 'lon.geojson', figures: statFigures(computeImportStats(validateGeoJson(JSON.parse(text)))), refusal: null },
      { file: 'lon-loi.geojson', figures: null, refusal: 'Đối tượng #27001 không phải Feature.' },
    ]);
  }, 300_000);

  it('offers a VN-2000 file its grid and converts it where it was read; degrees under a declared grid are refused for that', async () => {
    const projection = await gridProjection(gridById('vn2000-tm3-10500')!);
    const plane = generatePlaneCollection(20000, 5 * 1024 * 1024, (lon, lat) => projection.fromWgs84(lon, lat), 'EPSG:5897');
    // A file in degrees whose crs member, naming the grid, stands after the features.
    const degrees = generateCollection(20000, 5 * 1024 * 1024);
    const misdeclared = degrees.slice(0, degrees.lastIndexOf(']}')) + '],"crs":{"type":"name","properties":{"name":"EPSG:5897"}}}\n';
    const report = await pickInHost('import-grid', { 'vn2000.geojson': plane, 'sai-crs.geojson': misdeclared });
    expect(report.results).toEqual([
      {
        file: 'vn2000.geojson',
        offer: ['vn2000-tm3-10500'],
        figures: statFigures(computeImportStats(convertToWgs84(JSON.parse(plane), projection))),
        refusal: null,
      },
      {
        file: 'sai-crs.geojson',
        figures: null,
        refusal:
          'Tệp khai báo hệ tọa độ VN-2000 / TM-3 105°00′ (EPSG:5897), tính bằng mét, nhưng tọa độ trong tệp tính bằng độ như WGS84 (EPSG:4326). ' +
          'Hãy sửa hoặc bỏ khai báo hệ tọa độ (crs) trong tệp rồi nhập lại.',
      },
    ]);
  }, 300_000);
});
