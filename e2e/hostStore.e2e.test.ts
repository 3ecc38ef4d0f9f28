// The desktop host keeping user layers on a disk that fills up, breaks or
// loses power: an import that does not fit is refused with the storage
// sentence and leaves the stored layers as they were, a record damaged on disk
// is told at start, and a kill during the write leaves the old list and no
// half record. The profile's data folder is a small tmpfs of its own (the
// tests run as root, as CI does; without mount rights they are skipped). A
// driver script in the page imports files served from the application's own
// origin and reports what the user saw and what the object database holds.
// Needs a native build (ORDAVIA_NATIVE or build/native) and the web build (dist/).
import { afterEach, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { tmpdir } from 'node:os';
import { DIST } from './server';
import { driverHelpers, freshHostProfile, hostBuildPresent, linkHost, startHost, waitForReport, xServerForTests, type HostProfile } from './host';
import { TERMS_VERSION } from '../panels/terms';
import { generateCollection } from '../userdata/bench/generate';
import { unreadableLayerText, userLayerStoreTexts } from '../app/failure';

const OUT = resolve(import.meta.dirname, '..', 'build', 'host-store');
const REPORT = 'ordavia-store.json';
/** Downloaded by the driver just before it asks for the add that the kill test interrupts. */
const ADDING = 'ordavia-adding.json';

/** True when this process may mount a tmpfs (root with the mount right). */
function canMount(): boolean {
  if (process.getuid?.() !== 0) return false;
  const dir = mkdtempSync(join(tmpdir(), 'ordavia-mount-'));
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', dir], { stdio: 'ignore' });
    execFileSync('umount', [dir], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const ready = hostBuildPresent() && existsSync(join(DIST, 'index.html')) && canMount();

interface Plan {
  /** Files to import, in order, each as the layer titled `title`. */
  imports: { file: string; title: string }[];
  /** Whether stored layers are expected at start (the driver then waits until they have been checked). */
  stored: boolean;
  /** Download ADDING just before the last add is asked for. */
  markLastAdd?: boolean;
  /** Delete the records listed as unreadable, from the data tab, before reporting. */
  deleteUnreadable?: boolean;
}

interface Report {
  error?: string;
  /** Every toast shown, in order. */
  toasts: string[];
  /** For each import, the toast that ended it. */
  outcomes: string[];
  /** The "Dữ liệu trên thiết bị" line. */
  device: string;
  /** The names listed as unreadable in the data tab. */
  unreadable: string[];
  /** The names still listed as unreadable after deleting them from the data tab (when asked). */
  unreadableAfterDelete?: string[];
  /** The records of the object database: title and number of features of the stored text (or why it cannot be read). */
  records: { title: string; features: number | string }[];
}

function driver(plan: Plan): string {
  return `(() => {
  localStorage.setItem('ordavia.settings', ${JSON.stringify(JSON.stringify({ acceptedTerms: TERMS_VERSION, motion: false }))});
${driverHelpers(REPORT)}
  const plan = ${JSON.stringify(plan)};
  const seen = { toasts: [], outcomes: [], device: '', unreadable: [], records: [] };
  const shown = new WeakSet();
  new MutationObserver(() => {
    for (const t of document.querySelectorAll('.toast')) {
      if (shown.has(t)) continue;
      shown.add(t);
      seen.toasts.push(t.textContent);
    }
  }).observe(document, { childList: true, subtree: true });
  const setField = (label, value) => {
    const input = [...document.querySelectorAll('.ud-form label.field')].find((l) => l.textContent.includes(label)).querySelector('input');
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const request = (r) => new Promise((ok, fail) => { r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
  (async () => {
    const tab = await until('the data tab', () => [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.includes('Dữ liệu')));
    tab.click();
    await until('the stored list', () => document.querySelector('.ud-device[data-loaded]'));
    if (plan.stored) await until('the stored layers checked', () => performance.getEntriesByName('ordavia:user-layers-checked').length > 0);
    for (const [i, { file, title }] of plan.imports.entries()) {
      const picker = await until('the file picker', () => document.querySelector('.ud-picker'));
      const blob = await (await fetch('/' + file)).blob();
      const picked = new DataTransfer();
      picked.items.add(new File([blob], file, { type: 'application/geo+json' }));
      picker.files = picked.files;
      picker.dispatchEvent(new Event('change', { bubbles: true }));
      await until('the preview of ' + file, () => document.querySelector('.ud-form'));
      setField('Tên lớp', title);
      setField('Nguồn dữ liệu', 'Sở QH-KT, 01/2027');
      document.querySelector('.ud-form input[type=checkbox]').click();
      const add = await until('the add button', () => {
        const b = document.querySelector('.ud-form button[type=submit]');
        return b && !b.disabled ? b : null;
      });
      const before = seen.toasts.length;
      if (plan.markLastAdd && i === plan.imports.length - 1) download({}, ${JSON.stringify(ADDING)});
      add.click();
      seen.outcomes.push(await until('the outcome of ' + file, () =>
        seen.toasts.slice(before).find((t) => t.startsWith('Đã thêm') || t.includes('“' + title + '”')), 240000));
    }
    seen.device = document.querySelector('.ud-device p').textContent;
    seen.unreadable = [...document.querySelectorAll('.ud-unreadable-name')].map((e) => e.textContent);
    if (plan.deleteUnreadable) {
      // The user says yes to each question.
      window.confirm = () => true;
      for (const button of document.querySelectorAll('.ud-unreadable-row button')) button.click();
      await until('the unreadable records deleted', () => !document.querySelector('.ud-unreadable'));
      seen.unreadableAfterDelete = [...document.querySelectorAll('.ud-unreadable-name')].map((e) => e.textContent);
    }
    const db = await request(indexedDB.open('ordavia'));
    const records = await request(db.transaction('userLayers', 'readonly').objectStore('userLayers').getAll());
    for (const r of records) {
      let features;
      try {
        features = JSON.parse(await r.body.blob.text()).features.length;
      } catch (e) {
        features = 'unreadable: ' + (e && e.name);
      }
      seen.records.push({ title: r.title, features });
    }
    db.close();
    download(seen);
  })().catch((e) => download({ ...seen, error: String(e && e.message || e) }));
})();`;
}

const x = xServerForTests(OUT, ready);

/** A profile whose data folder (the web view's storage) is a tmpfs of `size`; removed, and unmounted, after the test. */
let cleanups: (() => void)[] = [];
afterEach(() => {
  for (const c of cleanups.reverse()) c();
  cleanups = [];
});

function profileOnTmpfs(size: string): { profile: HostProfile; data: string } {
  const profile = freshHostProfile(x());
  const data = profile.env.XDG_DATA_HOME!;
  mkdirSync(data, { recursive: true });
  execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${size}`, 'tmpfs', data]);
  cleanups.push(() => {
    try {
      execFileSync('umount', ['-l', data], { stdio: 'ignore' });
    } catch {
      /* not mounted */
    }
    profile.remove();
  });
  return { profile, data };
}

/** Every file under `dir` with its size. */
function files(dir: string): { path: string; bytes: number }[] {
  const out: { path: string; bytes: number }[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.parentPath, entry.name);
    try {
      out.push({ path, bytes: statSync(path).size });
    } catch {
      /* gone meanwhile */
    }
  }
  return out;
}

const totalBytes = (dir: string) => files(dir).reduce((sum, f) => sum + f.bytes, 0);

/** The web build with the test's files beside it, linked once into a host with a driver read at each start. */
function hostWith(name: string, generated: Record<string, string>): { exe: string; script: string } {
  const web = join(OUT, `web-${name}`);
  cpSync(DIST, web, { recursive: true });
  for (const [file, text] of Object.entries(generated)) writeFileSync(join(web, file), text);
  const script = join(OUT, `driver-${name}.js`);
  writeFileSync(script, driver({ imports: [], stored: false }));
  return { exe: linkHost(web, OUT, `store-${name}`, script), script };
}

/** Runs the host once in `profile` with the driver of `plan`; returns its report. */
async function run(exe: string, script: string, profile: HostProfile, plan: Plan): Promise<Report> {
  writeFileSync(script, driver(plan));
  rmSync(join(profile.downloads, REPORT), { force: true });
  const host = startHost(exe, profile);
  try {
    const text = await waitForReport(host, profile, REPORT, 280_000);
    expect(text, 'no report from the host').not.toBe('');
    const report = JSON.parse(text) as Report;
    expect(report.error).toBeUndefined();
    return report;
  } finally {
    await host.stop();
  }
}

const SMALL = generateCollection(30, 12 * 1024);

/** Toasts about user layers (the map's own, such as the online basemap being out of reach, are left aside). */
const aboutLayers = (toast: string) => /lớp|Đã thêm/.test(toast);

describe.skipIf(!ready)('desktop host, user layers on a small disk', () => {
  it('refuses an import that does not fit with the storage sentence, keeps the old layers, and tells a record damaged on disk', async () => {
    const big = generateCollection(20000, Math.round(4.3 * 1024 * 1024));
    const { exe, script } = hostWith('full', { 'nho.geojson': SMALL, 'lon.geojson': big });
    const { profile, data } = profileOnTmpfs('3m');

    const first = await run(exe, script, profile, {
      imports: [
        { file: 'nho.geojson', title: 'Nhỏ' },
        { file: 'lon.geojson', title: 'Lớn' },
      ],
      stored: false,
    });
    expect(first.outcomes[0]).toMatch(/^Đã thêm 30 đối tượng/);
    expect(first.outcomes[1]).toBe(userLayerStoreTexts('Lớn').storageFull);
    expect(first.toasts.some((t) => t.startsWith('Đã thêm 20.000'))).toBe(false);
    expect(first.device).toBe('1 lớp tự nhập, tổng 30 đối tượng.');
    expect(first.records).toEqual([{ title: 'Nhỏ', features: 30 }]);

    // After a restart the old layer is all there, and nothing is told.
    const second = await run(exe, script, profile, { imports: [], stored: true });
    expect(second.device).toBe('1 lớp tự nhập, tổng 30 đối tượng.');
    expect(second.unreadable).toEqual([]);
    expect(second.toasts.filter(aboutLayers)).toEqual([]);
    expect(second.records).toEqual([{ title: 'Nhỏ', features: 30 }]);

    // The stored text cut short on disk, as a full disk leaves it: told at start, listed, and not drawn or counted.
    const stored = files(data).filter((f) => /indexeddb/i.test(f.path) && f.bytes >= SMALL.length / 2 && !/\.sqlite3/.test(f.path));
    expect(stored.length, 'the stored text as a file of its own').toBeGreaterThan(0);
    for (const f of stored) truncateSync(f.path, Math.floor(f.bytes / 2));
    const third = await run(exe, script, profile, { imports: [], stored: true, deleteUnreadable: true });
    expect(third.toasts).toContain(unreadableLayerText('Nhỏ'));
    expect(third.unreadable).toEqual(['Nhỏ']);
    expect(third.device).toBe('0 lớp tự nhập, tổng 0 đối tượng.');
    // Deleted from the data tab, the damaged record is gone from the database too.
    expect(third.unreadableAfterDelete).toEqual([]);
    expect(third.toasts).toContain('Đã xóa bản lưu hỏng.');
    expect(third.records).toEqual([]);
  }, 900_000);

  it('a kill during the write leaves the old list and no half record', async () => {
    const big = generateCollection(150000, 40 * 1024 * 1024);
    const { exe, script } = hostWith('kill', { 'nho.geojson': SMALL, 'lon.geojson': big });
    const { profile, data } = profileOnTmpfs('512m');
    const first = await run(exe, script, profile, { imports: [{ file: 'nho.geojson', title: 'Nhỏ' }], stored: false });
    expect(first.records).toEqual([{ title: 'Nhỏ', features: 30 }]);

    // The add of the large file, killed while the profile's files grow with its write.
    writeFileSync(script, driver({ imports: [{ file: 'lon.geojson', title: 'Lớn' }], stored: true, markLastAdd: true }));
    rmSync(join(profile.downloads, REPORT), { force: true });
    const host = startHost(exe, profile);
    const sizes: number[] = [];
    try {
      const adding = join(profile.downloads, ADDING);
      const asked = Date.now() + 240_000;
      while (!existsSync(adding) && Date.now() < asked && !host.ended()) await new Promise((ok) => setTimeout(ok, 20));
      expect(existsSync(adding), 'the driver asked for the add').toBe(true);
      const base = totalBytes(data);
      sizes.push(base);
      const until = Date.now() + 120_000;
      // Killed once the stored text is on its way to disk (the profile has grown by more than the
      // small records and journal entries around it), and while it is still growing.
      while (Date.now() < until && !host.ended()) {
        const now = totalBytes(data);
        if (now !== sizes[sizes.length - 1]) sizes.push(now);
        if (now - base > 512 * 1024) break;
        await new Promise((ok) => setTimeout(ok, 2));
      }
      await host.kill();
    } finally {
      await host.stop();
    }
    const grown = sizes[sizes.length - 1] - sizes[0];
    const lines = `the profile at the kill: ${sizes.join(' → ')} bytes`;
    expect(grown, lines).toBeGreaterThan(512 * 1024);
    // Less than the text of the layer alone: the kill landed in the middle of its write.
    expect(grown, lines).toBeLessThan(big.length / 2);
    expect(existsSync(join(profile.downloads, REPORT)), 'the add had not ended when the host was killed').toBe(false);

    const after = await run(exe, script, profile, { imports: [], stored: true });
    expect(after.records).toEqual([{ title: 'Nhỏ', features: 30 }]);
    expect(after.device).toBe('1 lớp tự nhập, tổng 30 đối tượng.');
    expect(after.unreadable).toEqual([]);
    expect(after.toasts.filter(aboutLayers)).toEqual([]);
    console.log(`kill during the write: ${lines}`);
  }, 900_000);
});
