// The object database that keeps the user layers: database "ordavia",
// object store "userLayers" with one record per layer (userdata/userLayer.ts),
// and the migration from the whole list that version 1 kept under one key.
import {
  isStoredRecord,
  isUserLayerRecord,
  listedLayerFromRecord,
  storedRecord,
  unreadableEntry,
  type StoredUserLayer,
  type UnreadableUserLayer,
  type UserLayer,
} from './userLayer';
import { encodeBody } from './layerBody';
import { checkRoom } from '../app/desktop';
import { storedCopyError } from '../app/failure';
import { bodyDigest, checkBody, type BodyDigest } from './bodyDigest';

export const DB_NAME = 'ordavia';
export const DB_VERSION = 2;
/** Object store of version 1 (one key-value store); the list was kept whole under one key. */
export const DB_STORE = 'kv';
export const USER_LAYERS_KEY = 'userLayers';
/** One record per user layer, keyed by its id. */
export const LAYER_STORE = 'userLayers';
/**
 * Key in DB_STORE of the ids of new layers whose write is under way: set
 * before a new layer's record is written, cleared once it has been read back
 * as written. The web view may commit a record before its stored text is all
 * on disk; a record still listed here at start was never told to the user as
 * stored (the run ended during its write), and is deleted.
 */
export const PENDING_KEY = 'pendingLayers';
const POSITION_INDEX = 'position';

/** Persistence of the list: one record per layer. */
export interface UserLayerStore {
  /**
   * The stored layers in list order; an empty list when absent or on any
   * failure. Their features may be left to be rebuilt from `body` (the list
   * does that). `onRecords` is told the records as soon as they are read.
   */
  load(
    onRecords?: (records: readonly StoredUserLayer[]) => void,
    onUnreadable?: (records: readonly UnreadableUserLayer[]) => void,
  ): Promise<UserLayer[]>;
  /**
   * Writes one layer (new ones go after every stored layer) and reads it
   * back: resolves only once the stored copy is what was written; rejects
   * when the write fails or the copy differs, leaving the stored records as
   * they were before.
   */
  put(layer: UserLayer): Promise<void>;
  /** Deletes these layers in one transaction; rejects when the write fails. */
  delete(ids: readonly string[]): Promise<void>;
}

function requestError(error: DOMException | null | undefined): Error {
  return error ?? new Error('Lỗi cơ sở dữ liệu đối tượng.');
}

function requested<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(requestError(request.error));
  });
}

/** Resolves when the transaction has committed; rejects when it aborts. */
function committed(tx: IDBTransaction): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(requestError(tx.error));
    tx.onerror = () => {};
  });
}

/**
 * Version 1 kept the whole list under kv/userLayers; on the first opening at
 * version 2 each of its layers becomes a record of its own, in list order,
 * and the old entry is removed, all inside the upgrade (which commits whole
 * or not at all).
 */
function migrateWholeList(tx: IDBTransaction): void {
  const db = tx.db;
  if (!db.objectStoreNames.contains(DB_STORE)) return;
  const kv = tx.objectStore(DB_STORE);
  const request = kv.get(USER_LAYERS_KEY);
  request.onsuccess = () => {
    const list: unknown = request.result;
    if (!Array.isArray(list)) return;
    const layers = tx.objectStore(LAYER_STORE);
    list.filter(isUserLayerRecord).forEach((layer, i) => layers.put(storedRecord(layer, i)));
    kv.delete(USER_LAYERS_KEY);
  };
}

/**
 * The store over the page's IndexedDB: database "ordavia" (version 2), object
 * store "userLayers" with one record per layer (the features as a Blob of
 * their normalised text). Opened on first use; the one opening (or its
 * failure) serves the rest of the run.
 */
export function createIndexedDbStore(
  factory: IDBFactory | null | undefined,
  /** The bytes left where the database lives, when the platform tells (else null). */
  room: () => Promise<number | null> = async () => null,
): UserLayerStore {
  let opening: Promise<IDBDatabase> | null = null;

  function open(): Promise<IDBDatabase> {
    opening ??= new Promise<IDBDatabase>((resolve, reject) => {
      if (!factory) {
        reject(new Error('Cơ sở dữ liệu đối tượng không khả dụng.'));
        return;
      }
      let request: IDBOpenDBRequest;
      try {
        request = factory.open(DB_NAME, DB_VERSION);
      } catch (e) {
        reject(e);
        return;
      }
      request.onupgradeneeded = () => {
        const db = request.result;
        const tx = request.transaction!;
        if (!db.objectStoreNames.contains(DB_STORE)) db.createObjectStore(DB_STORE);
        if (!db.objectStoreNames.contains(LAYER_STORE)) {
          db.createObjectStore(LAYER_STORE, { keyPath: 'id' }).createIndex(POSITION_INDEX, 'position');
          migrateWholeList(tx);
        }
      };
      request.onsuccess = () => {
        const db = request.result;
        // Another page of the application asking for a newer version gets it.
        db.onversionchange = () => db.close();
        resolve(db);
      };
      request.onerror = () => reject(requestError(request.error));
    });
    // Keep a failed opening from surfacing as an unhandled rejection.
    opening.catch(() => {});
    return opening;
  }

  return {
    async load(onRecords, onUnreadable) {
      let records: unknown[];
      const unreadable: UnreadableUserLayer[] = [];
      try {
        const db = await open();
        const pending = await dropPendingWrites(db).catch(() => new Set<string>());
        records = (await readAllRecords(db, unreadable)).filter((r) => !pending.has(String((r as { id?: unknown } | null)?.id)));
      } catch {
        return [];
      }
      const valid: StoredUserLayer[] = [];
      for (const record of records) {
        if (isStoredRecord(record)) valid.push(record);
        else unreadable.push(unreadableEntry(String((record as { id?: unknown } | null)?.id ?? ''), record));
      }
      valid.sort((a, b) => a.position - b.position);
      onRecords?.(valid);
      if (unreadable.length > 0) onUnreadable?.(unreadable);
      // The list comes back at once; the features are rebuilt after.
      return valid.map(listedLayerFromRecord);
    },
    async put(layer) {
      const db = await open();
      const body = layer.body ?? encodeBody(layer.data ?? { type: 'FeatureCollection', features: [] });
      const digest: BodyDigest = layer.body && layer.digest ? layer.digest : await bodyDigest(body);
      const written = { ...layer, body, digest };
      // Where the platform says how much room is left, a write that would not fit is not begun.
      await checkRoom(digest.bytes + (digest.drawingBytes ?? 0), room);
      mark('ordavia:user-layer-write');
      const isNew = await notePendingWrite(db, layer.id);
      const tx = db.transaction(LAYER_STORE, 'readwrite');
      const done = committed(tx);
      const store = tx.objectStore(LAYER_STORE);
      const existing = store.get(layer.id);
      let previous: unknown;
      existing.onsuccess = () => {
        previous = existing.result;
        if (isStoredRecord(previous)) {
          store.put(storedRecord(written, previous.position));
          return;
        }
        // A new layer goes after the last one.
        const last = store.index(POSITION_INDEX).openCursor(null, 'prev');
        last.onsuccess = () => {
          const top = last.result?.value as StoredUserLayer | undefined;
          store.put(storedRecord(written, top ? top.position + 1 : 0));
        };
      };
      try {
        await done;
      } catch (e) {
        if (isNew) await clearPendingWrite(db, layer.id).catch(() => {});
        throw e;
      }
      // Read back: a committed write may still have been cut short on a full disk.
      let failure: unknown = null;
      try {
        const stored: unknown = await requested(db.transaction(LAYER_STORE, 'readonly').objectStore(LAYER_STORE).get(layer.id));
        const check = isStoredRecord(stored) ? await checkBody(stored.body, digest) : 'short';
        if (check !== 'same') failure = storedCopyError(check);
      } catch (e) {
        failure = e;
      }
      if (failure !== null) {
        await undoPut(db, layer.id, previous).catch(() => {});
        if (isNew) await clearPendingWrite(db, layer.id).catch(() => {});
        throw failure;
      }
      if (isNew) await clearPendingWrite(db, layer.id);
      mark('ordavia:user-layer-written');
    },
    async delete(ids) {
      const db = await open();
      const tx = db.transaction(LAYER_STORE, 'readwrite');
      const done = committed(tx);
      const store = tx.objectStore(LAYER_STORE);
      for (const id of ids) store.delete(id);
      await done;
    },
  };
}

/** A mark on the page's timeline (developer tools, benchmarks, host tests). */
function mark(name: string): void {
  if (typeof performance !== 'undefined') performance.mark?.(name);
}

/**
 * Every record of the layer store. When the records cannot be read together
 * (one of them is damaged), each is read on its own by its key, and those
 * that fail are added to `unreadable`.
 */
async function readAllRecords(db: IDBDatabase, unreadable: UnreadableUserLayer[]): Promise<unknown[]> {
  try {
    return await requested(db.transaction(LAYER_STORE, 'readonly').objectStore(LAYER_STORE).getAll());
  } catch {
    const keys = await requested(db.transaction(LAYER_STORE, 'readonly').objectStore(LAYER_STORE).getAllKeys());
    const records: unknown[] = [];
    for (const key of keys) {
      try {
        records.push(await requested(db.transaction(LAYER_STORE, 'readonly').objectStore(LAYER_STORE).get(key)));
      } catch {
        unreadable.push(unreadableEntry(String(key), null));
      }
    }
    return records;
  }
}

/** Puts back what a layer's key held before a write that did not keep (nothing: the key is deleted). */
async function undoPut(db: IDBDatabase, id: string, previous: unknown): Promise<void> {
  const tx = db.transaction(LAYER_STORE, 'readwrite');
  const done = committed(tx);
  const store = tx.objectStore(LAYER_STORE);
  if (previous === undefined) store.delete(id);
  else store.put(previous);
  await done;
}

const pendingIds = (v: unknown): string[] => (Array.isArray(v) ? v.filter((id): id is string => typeof id === 'string') : []);

/** Notes a write of `id` as under way when no record has that id yet; resolves whether it is new. */
async function notePendingWrite(db: IDBDatabase, id: string): Promise<boolean> {
  const tx = db.transaction([DB_STORE, LAYER_STORE], 'readwrite');
  const done = committed(tx);
  let isNew = false;
  const existing = tx.objectStore(LAYER_STORE).getKey(id);
  existing.onsuccess = () => {
    if (existing.result !== undefined) return;
    isNew = true;
    const kv = tx.objectStore(DB_STORE);
    const pending = kv.get(PENDING_KEY);
    pending.onsuccess = () => kv.put([...pendingIds(pending.result).filter((p) => p !== id), id], PENDING_KEY);
  };
  await done;
  return isNew;
}

/** The write of `id` is over (kept, or taken back). */
async function clearPendingWrite(db: IDBDatabase, id: string): Promise<void> {
  const tx = db.transaction(DB_STORE, 'readwrite');
  const done = committed(tx);
  const kv = tx.objectStore(DB_STORE);
  const pending = kv.get(PENDING_KEY);
  pending.onsuccess = () => {
    const left = pendingIds(pending.result).filter((p) => p !== id);
    if (left.length > 0) kv.put(left, PENDING_KEY);
    else kv.delete(PENDING_KEY);
  };
  await done;
}

/** Deletes the records of writes a past run left under way, in one transaction; resolves with their ids. */
async function dropPendingWrites(db: IDBDatabase): Promise<Set<string>> {
  const tx = db.transaction([DB_STORE, LAYER_STORE], 'readwrite');
  const done = committed(tx);
  const kv = tx.objectStore(DB_STORE);
  const request = kv.get(PENDING_KEY);
  let ids: string[] = [];
  request.onsuccess = () => {
    ids = pendingIds(request.result);
    if (ids.length === 0) return;
    const layers = tx.objectStore(LAYER_STORE);
    for (const id of ids) layers.delete(id);
    kv.delete(PENDING_KEY);
  };
  await done;
  return new Set(ids);
}
