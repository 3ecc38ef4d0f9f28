// What checking a user layer's write costs, in Chromium: the layer of a
// generated 50 MB / 200,000-feature file is stored through the layer store
// (digest of its stored form, the write, the read back and its digest, the
// note of the write under way) and, as the floor, written alone: the same
// record in one transaction of a bare database. Rounds alternate; medians
// are printed with their ratio and the core count.
import { afterAll, beforeAll, it } from 'vitest';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { join, normalize, resolve } from 'node:path';
import { startServer, type StaticServer } from '../../e2e/server';
import { openSession, type Session } from '../../e2e/browser';
import { writeModuleBundle } from '../../e2e/bundle';
import { MAX_IMPORT_BYTES, MAX_IMPORT_FEATURES } from '../geojson';
import { generateCollection } from './generate';

type Script = typeof import('../layerStore') & typeof import('../layerBody') & typeof import('../userLayer');

const ROUNDS = 3;
let server: StaticServer;
let session: Session;
let bundle: string;

beforeAll(async () => {
  const here = import.meta.dirname;
  // An ES module with the digest worker beside it, as the application starts it.
  bundle = mkdtempSync(join(tmpdir(), 'ordavia-write-check-'));
  await writeModuleBundle(bundle, 'layer-store', ['../layerStore.ts', '../layerBody.ts', '../userLayer.ts'].map((p) => resolve(here, p)));
  const text = generateCollection(MAX_IMPORT_FEATURES, MAX_IMPORT_BYTES - 1024 * 1024);
  server = await startServer();
  server.routes.push((_req, res, path) => {
    if (path.startsWith('/bench/')) {
      const file = join(bundle, normalize(path.slice('/bench/'.length)));
      if (!file.startsWith(bundle) || !existsSync(file)) return false;
      return void res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' }).end(readFileSync(file)), true;
    }
    if (path === '/layer.geojson') return void res.writeHead(200, { 'Content-Type': 'application/geo+json' }).end(text), true;
    if (path === '/blank.html') return void res.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html>'), true;
    return false;
  });
  session = await openSession();
}, 300_000);

afterAll(async () => {
  await session?.close();
  await server?.close();
  if (bundle) rmSync(bundle, { recursive: true, force: true });
});

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

it('checks a 50 MB layer written to the object database', async () => {
  const { page } = session;
  await page.goto(server.url + '/blank.html');
  await page.addScriptTag({ type: 'module', content: "import * as s from '/bench/layer-store.js'; window.LayerStore = s;" });
  await page.waitForFunction(() => 'LayerStore' in window);
  const rounds = await page.evaluate(async (n) => {
    const s = (window as unknown as { LayerStore: Script }).LayerStore;
    const collection = await (await fetch('/layer.geojson')).json();
    const body = s.encodeBody(collection);
    const declaration = {
      title: 'Lớp đo',
      fileName: 'layer.geojson',
      targetLayerId: null,
      legalStatus: 'draft' as const,
      documentNumber: '',
      sourceNote: 'đo',
      color: '#f0782c',
      importedAt: new Date().toISOString(),
      body,
    };
    const floorDb = await new Promise<IDBDatabase>((ok, fail) => {
      const r = indexedDB.open('bench-floor', 1);
      r.onupgradeneeded = () => r.result.createObjectStore('layers', { keyPath: 'id' });
      r.onsuccess = () => ok(r.result);
      r.onerror = () => fail(r.error);
    });
    const store = s.createIndexedDbStore(indexedDB);
    const out: { floor: number; checked: number; digest: number; written: number }[] = [];
    for (let i = 0; i < n; i++) {
      const id = 'r' + i;
      // The floor: the record written alone.
      let t0 = performance.now();
      await new Promise<void>((ok, fail) => {
        const tx = floorDb.transaction('layers', 'readwrite');
        tx.objectStore('layers').put(s.storedRecord({ ...declaration, id }, i));
        tx.oncomplete = () => ok();
        tx.onabort = () => fail(tx.error);
      });
      const floor = performance.now() - t0;
      // The store's write with its checks.
      performance.clearMarks();
      t0 = performance.now();
      // A body object of its own: the store keeps digests by body, and this one is to be made afresh.
      await store.put({ ...declaration, id, body: { ...body } });
      const checked = performance.now() - t0;
      const at = (name: string) => performance.getEntriesByName(name)[0]?.startTime ?? NaN;
      out.push({ floor, checked, digest: at('ordavia:user-layer-write') - t0, written: at('ordavia:user-layer-written') - t0 });
      await store.delete([id]);
      await new Promise<void>((ok) => {
        const tx = floorDb.transaction('layers', 'readwrite');
        tx.objectStore('layers').delete(id);
        tx.oncomplete = () => ok();
      });
    }
    return { out, bytes: body.blob.size + (body.drawing?.size ?? 0) };
  }, ROUNDS);
  const floor = median(rounds.out.map((r) => r.floor));
  const checked = median(rounds.out.map((r) => r.checked));
  const digest = median(rounds.out.map((r) => r.digest));
  console.log(
    `user layer write of ${(rounds.bytes / 1048576).toFixed(1)} MB (text and map copy), ${availableParallelism()} cores, median of ${ROUNDS}: ` +
      `written alone ${floor.toFixed(0)} ms · with its checks ${checked.toFixed(0)} ms (digest before the write ${digest.toFixed(0)} ms, ` +
      `write, read back and its digest ${(checked - digest).toFixed(0)} ms) · ×${(checked / floor).toFixed(2)} the write alone`,
  );
  console.log('rounds (ms): ' + rounds.out.map((r) => `alone ${r.floor.toFixed(0)} / checked ${r.checked.toFixed(0)}`).join(' · '));
}, 600_000);
