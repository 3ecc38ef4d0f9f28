// The pack cache: one interface over whatever response store the platform
// offers. Over http(s) it is the Cache Storage cache `ordavia-packs-v1`, which
// the service worker reads directly; on any other origin (the desktop host's
// custom scheme, where Cache Storage refuses non-HTTP request URLs) it is an
// IndexedDB database of the same name. The backend depends only on the
// origin's scheme, so the page, the search worker and the service worker of
// one origin always agree.
//
// Keys are the application root followed by a pack file's path ("/" +
// "data/gazetteer-hanoi.dbz"), never with a query string. Header names are
// returned lower-cased.
//
// This module runs in pages, dedicated workers and the service worker: it
// uses no DOM and no UI library.
import { storedCopyError } from '../app/failure';
import { sha256Hex } from './sha256';

export const PACK_CACHE_NAME = 'ordavia-packs-v1';
const IDB_STORE = 'files';

export interface CachedFile {
  body: ArrayBuffer;
  /** Lower-cased header names. */
  headers: Record<string, string>;
}

export interface PackEntry {
  /** Path relative to the root, without a leading "/" or query. */
  path: string;
  body: ArrayBuffer | Blob;
  headers: Record<string, string>;
  /** SHA-256 of `body` when already known (it is computed otherwise, to check the stored copy). */
  sha256?: string;
}

export interface PackCache {
  readonly kind: 'cache-storage' | 'indexeddb';
  /** Contents stored at root + path (exact key), or null. */
  get(path: string): Promise<CachedFile | null>;
  /** Size in bytes of the entry at root + path without reading it whole where possible, or null. */
  size(path: string): Promise<number | null>;
  /**
   * Stores the entries in order, each replacing an older one with the same key,
   * then reads each back: it resolves only once every stored copy has the size
   * and SHA-256 of what was written. All or nothing: when any write fails or a
   * copy differs, the entries written by this call are taken back (older
   * entries restored where the backend allows) and the failure is rethrown (a
   * copy cut short as a full quota).
   */
  put(entries: PackEntry[]): Promise<void>;
  /** Deletes the entries at root + each path; absent entries are ignored. */
  delete(paths: string[]): Promise<void>;
}

type Global = typeof globalThis & {
  caches?: CacheStorage;
  indexedDB?: IDBFactory;
  location?: { protocol: string };
};

/** Key of a path under a root ("/" + "a/b" → "/a/b"). */
export function packKey(path: string, root = '/'): string {
  const r = root.endsWith('/') ? root : root + '/';
  return r + path.replace(/^\/+/, '');
}

/** Size and SHA-256 of what each entry is to store. */
async function writtenDigests(entries: PackEntry[]): Promise<{ bytes: number; sha256: string }[]> {
  const out: { bytes: number; sha256: string }[] = [];
  for (const e of entries) {
    const bytes = e.body instanceof ArrayBuffer ? e.body.byteLength : e.body.size;
    const sha256 = e.sha256?.toLowerCase() || (await sha256Hex(e.body instanceof ArrayBuffer ? e.body : await e.body.arrayBuffer()));
    out.push({ bytes, sha256 });
  }
  return out;
}

/** Reads back each entry's stored copy; rejects with the failure of the first that is not what was written. */
async function checkStored(
  entries: PackEntry[],
  written: { bytes: number; sha256: string }[],
  read: (path: string) => Promise<ArrayBuffer | null>,
): Promise<void> {
  for (const [i, e] of entries.entries()) {
    const stored = await read(e.path).catch(() => null);
    if (!stored || stored.byteLength < written[i].bytes) throw storedCopyError('short');
    if (stored.byteLength !== written[i].bytes || (await sha256Hex(stored)) !== written[i].sha256) throw storedCopyError('changed');
  }
}

function lowerHeaders(h: Record<string, string>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(h)) out[k.toLowerCase()] = v;
  return out;
}

/** Which backend this global scope should use, or null when it has none. */
export function packCacheKind(g: Global = globalThis as Global): PackCache['kind'] | null {
  const scheme = g.location?.protocol;
  const httpOrigin = scheme === 'http:' || scheme === 'https:';
  if (httpOrigin && g.caches) return 'cache-storage';
  if (g.indexedDB) return 'indexeddb';
  return null;
}

/** Opens the pack cache of this origin, or null when the platform has no usable store. */
export async function openPackCache(root = '/', g: Global = globalThis as Global): Promise<PackCache | null> {
  const kind = packCacheKind(g);
  if (kind === 'cache-storage') return cacheStorageBackend(g.caches!, root);
  if (kind === 'indexeddb') return idbBackend(g.indexedDB!, root);
  return null;
}

// ---------------------------------------------------------------- Cache Storage

function cacheStorageBackend(caches: CacheStorage, root: string): PackCache {
  const open = () => caches.open(PACK_CACHE_NAME);
  return {
    kind: 'cache-storage',
    async get(path) {
      // One call rather than opening the cache first: a read at start-up waits
      // for the busy page thread between steps.
      const res = await caches.match(packKey(path, root), { cacheName: PACK_CACHE_NAME });
      if (!res) return null;
      const headers: Record<string, string> = {};
      res.headers.forEach((v, k) => { headers[k.toLowerCase()] = v; });
      return { body: await res.arrayBuffer(), headers };
    },
    async size(path) {
      const cache = await open();
      const res = await cache.match(packKey(path, root));
      if (!res) return null;
      const declared = Number(res.headers.get('content-length'));
      if (Number.isFinite(declared) && declared >= 0 && res.headers.has('content-length')) return declared;
      return (await res.blob()).size;
    },
    async put(entries) {
      const cache = await open();
      const digests = await writtenDigests(entries);
      // Cache Storage has no multi-entry transaction: remember what each key
      // held (a response handle, not its bytes) so a failure can be undone.
      const written: { key: string; previous: Response | undefined }[] = [];
      try {
        for (const e of entries) {
          const key = packKey(e.path, root);
          const previous = await cache.match(key);
          written.push({ key, previous });
          await cache.put(key, new Response(e.body, { status: 200, headers: e.headers }));
        }
        await checkStored(entries, digests, async (path) => (await cache.match(packKey(path, root)))?.arrayBuffer() ?? null);
      } catch (err) {
        for (const { key, previous } of written.reverse()) {
          try {
            if (previous) await cache.put(key, previous);
            else await cache.delete(key);
          } catch { /* best effort */ }
        }
        throw err;
      }
    },
    async delete(paths) {
      const cache = await open();
      for (const p of paths) await cache.delete(packKey(p, root));
    },
  };
}

// ---------------------------------------------------------------- IndexedDB

interface IdbRecord {
  body: ArrayBuffer;
  headers: Record<string, string>;
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((ok, fail) => {
    req.onsuccess = () => ok(req.result);
    req.onerror = () => fail(req.error ?? new Error('IndexedDB'));
  });
}

function done(tx: IDBTransaction): Promise<void> {
  return new Promise((ok, fail) => {
    tx.oncomplete = () => ok();
    tx.onerror = () => fail(tx.error ?? new Error('IndexedDB'));
    tx.onabort = () => fail(tx.error ?? new Error('IndexedDB'));
  });
}

function openDb(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((ok, fail) => {
    const req = factory.open(PACK_CACHE_NAME, 1);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(IDB_STORE)) req.result.createObjectStore(IDB_STORE);
    };
    req.onsuccess = () => {
      const db = req.result;
      // Let a later version (or a deletion) proceed instead of blocking on us.
      db.onversionchange = () => db.close();
      ok(db);
    };
    req.onerror = () => fail(req.error ?? new Error('IndexedDB'));
    req.onblocked = () => fail(new Error('IndexedDB bị chặn'));
  });
}

function idbBackend(factory: IDBFactory, root: string): PackCache {
  const withDb = async <T>(fn: (db: IDBDatabase) => Promise<T>): Promise<T> => {
    const db = await openDb(factory);
    try {
      return await fn(db);
    } finally {
      db.close();
    }
  };
  const read = (path: string) =>
    withDb(async (db) => {
      const tx = db.transaction(IDB_STORE, 'readonly');
      const rec = (await request(tx.objectStore(IDB_STORE).get(packKey(path, root)))) as IdbRecord | undefined;
      return rec ?? null;
    });
  return {
    kind: 'indexeddb',
    async get(path) {
      const rec = await read(path);
      return rec ? { body: rec.body, headers: lowerHeaders(rec.headers) } : null;
    },
    async size(path) {
      const rec = await read(path);
      return rec ? rec.body.byteLength : null;
    },
    async put(entries) {
      // Bodies are read before the transaction starts: a transaction commits
      // itself as soon as it waits on anything but its own requests.
      const records: [string, IdbRecord][] = [];
      for (const e of entries) {
        const body = e.body instanceof ArrayBuffer ? e.body : await e.body.arrayBuffer();
        records.push([packKey(e.path, root), { body, headers: lowerHeaders(e.headers) }]);
      }
      const digests = await writtenDigests(entries.map((e, i) => ({ ...e, body: records[i][1].body })));
      // What each key held, so that a stored copy that is not what was written can be undone.
      const previous = new Map<string, IdbRecord | undefined>();
      await withDb(async (db) => {
        const tx = db.transaction(IDB_STORE, 'readwrite');
        const finished = done(tx);
        try {
          const store = tx.objectStore(IDB_STORE);
          for (const [key, rec] of records) {
            const old = store.get(key);
            old.onsuccess = () => previous.set(key, old.result as IdbRecord | undefined);
            store.put(rec, key);
          }
        } catch (err) {
          // A put that throws (a value that cannot be stored) must not let the
          // earlier puts of this call commit.
          tx.abort();
          await finished.catch(() => {});
          throw err;
        }
        await finished;
      });
      try {
        await checkStored(entries, digests, async (path) => (await read(path))?.body ?? null);
      } catch (err) {
        await withDb(async (db) => {
          const tx = db.transaction(IDB_STORE, 'readwrite');
          const store = tx.objectStore(IDB_STORE);
          for (const [key, old] of previous) {
            if (old) store.put(old, key);
            else store.delete(key);
          }
          await done(tx);
        }).catch(() => {});
        throw err;
      }
    },
    async delete(paths) {
      await withDb(async (db) => {
        const tx = db.transaction(IDB_STORE, 'readwrite');
        const store = tx.objectStore(IDB_STORE);
        for (const p of paths) store.delete(packKey(p, root));
        await done(tx);
      });
    },
  };
}
