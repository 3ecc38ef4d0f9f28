// The pack cache's IndexedDB backend (the desktop host's) over an in-memory
// IndexedDB, and the checks of stored pack data: a copy read back that is not
// what was written, an installed list that cannot be read, installed packs
// whose files are missing or damaged.
import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { IDBFactory, IDBObjectStore } from 'fake-indexeddb';
import { failureKind } from '../app/failure';
import { openPackCache, type PackCache } from './cache';
import { INSTALLED_KEY, damagedPacks, installedListDamaged, storeInstalledPacks } from './store';
import { testPack } from './testing/fixtures';

const scope = () => ({ indexedDB: new IDBFactory(), location: { protocol: 'ordavia:' } }) as unknown as typeof globalThis;
const bytes = (n: number, fill: number) => new Uint8Array(n).fill(fill).buffer;
const sha = (b: ArrayBuffer) => createHash('sha256').update(new Uint8Array(b)).digest('hex');
const text = async (cache: PackCache, path: string) => {
  const got = await cache.get(path);
  return got ? new Uint8Array(got.body)[0] + ':' + got.body.byteLength : null;
};

/** The next put of a record stores what `fault` makes of its body (once). */
function faultNextPut(fault: (body: ArrayBuffer) => ArrayBuffer): void {
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
    IDBObjectStore.prototype.put = put;
    const record = value as { body: ArrayBuffer };
    return put.call(this, { ...record, body: fault(record.body) }, key);
  } as typeof put;
}

class MemoryStorage {
  items = new Map<string, string>();
  /** What setItem keeps of a value (all of it by default). */
  keep = (v: string) => v;
  getItem = (k: string) => this.items.get(k) ?? null;
  setItem = (k: string, v: string) => void this.items.set(k, this.keep(v));
  removeItem = (k: string) => void this.items.delete(k);
}

describe('pack cache on IndexedDB', () => {
  it('reads every entry back: a copy cut short or changed fails with its kind and the older entries come back', async () => {
    const cases: [string, (b: ArrayBuffer) => ArrayBuffer, string][] = [
      ['cut short', (b) => b.slice(0, b.byteLength / 2), 'storage-full'],
      ['same size, other bytes', (b) => bytes(b.byteLength, 9), 'storage'],
    ];
    for (const [name, fault, kind] of cases) {
      const cache = (await openPackCache('/', scope()))!;
      expect(cache.kind).toBe('indexeddb');
      await cache.put([{ path: 'data/a.bin', body: bytes(100, 1), headers: {} }]);
      faultNextPut(fault);
      const entries = [
        { path: 'data/a.bin', body: bytes(300, 2), headers: {} },
        { path: 'data/b.bin', body: new Blob([new Uint8Array(bytes(50, 3))]), headers: {} },
      ];
      const failed = await cache.put(entries).then(() => null, (e: unknown) => e);
      expect(failureKind(failed), name).toBe(kind);
      expect([await text(cache, 'data/a.bin'), await text(cache, 'data/b.bin')], name).toEqual(['1:100', null]);
      // Written again without a fault, both are kept.
      await cache.put(entries);
      expect([await text(cache, 'data/a.bin'), await text(cache, 'data/b.bin')], name).toEqual(['2:300', '3:50']);
    }
  });

  it('finds the installed packs whose stored files are missing, of another size or another digest', async () => {
    const g = scope();
    const cache = (await openPackCache('/', g))!;
    // Installed in version 1: a sound pack, one with a file never stored, one installed in another version.
    const sound = testPack('sound', '1', [40, 60]);
    const bodies = [bytes(40, 1), bytes(60, 2)];
    sound.files.forEach((f, i) => (f.sha256 = sha(bodies[i])));
    await cache.put(sound.files.map((f, i) => ({ path: f.path, body: bodies[i], headers: {} })));
    const packs = [sound, testPack('missing', '1', [10]), testPack('old', '2', [10])];
    const installed = packs.map((p) => ({ id: p.id, version: '1', installedAt: '', bytes: 0 }));
    const globals = globalThis as { indexedDB?: unknown; location?: unknown };
    const before = { indexedDB: globals.indexedDB, location: globals.location };
    Object.assign(globals, g);
    try {
      // A pack of another version than installed is not checked: it shows as to be updated.
      expect((await damagedPacks(packs, installed)).map((p) => p.id)).toEqual(['missing']);
      // A file damaged on disk: same size, other bytes.
      await cache.put([{ path: sound.files[1].path, body: bytes(60, 7), headers: {} }]);
      expect((await damagedPacks(packs, installed)).map((p) => p.id)).toEqual(['sound', 'missing']);
    } finally {
      Object.assign(globals, before);
    }
  });
});

describe('installed list', () => {
  it('tells a stored list that cannot be read from an absent or sound one', () => {
    const cases: [string, string | null, boolean][] = [
      ['absent', null, false],
      ['sound', JSON.stringify([{ id: 'basemap', version: '1', installedAt: '', bytes: 1 }]), false],
      ['empty list', '[]', false],
      ['cut short', '[{"id":"basemap","vers', true],
      ['not a list', '{"id":"basemap"}', true],
      ['a record without its fields', '[{"id":"basemap"}]', true],
    ];
    for (const [name, value, damaged] of cases) {
      const storage = new MemoryStorage();
      if (value !== null) storage.setItem(INSTALLED_KEY, value);
      expect(installedListDamaged(storage as unknown as Storage), name).toBe(damaged);
    }
  });

  it('is written and read back: a copy kept short fails as a full quota, a refused write with its own error', () => {
    const list = [{ id: 'gazetteer', version: '605f541c', installedAt: '2026-10-28T00:00:00.000Z', bytes: 3782095 }];
    const storage = new MemoryStorage();
    storeInstalledPacks(list, storage as unknown as Storage);
    expect(JSON.parse(storage.getItem(INSTALLED_KEY)!)).toEqual(list);
    storage.keep = (v) => v.slice(0, 10);
    expect(() => storeInstalledPacks(list, storage as unknown as Storage)).toThrow(expect.objectContaining({ name: 'QuotaExceededError' }));
    storage.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    let thrown: unknown;
    try {
      storeInstalledPacks(list, storage as unknown as Storage);
    } catch (e) {
      thrown = e;
    }
    expect(failureKind(thrown)).toBe('storage-full');
  });
});
