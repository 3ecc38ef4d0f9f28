// The object database that keeps the user layers: database "ordavia",
// object store "userLayers" with one record per layer (userdata/userLayer.ts),
// and the migration from the whole list that version 1 kept under one key.
import { isStoredRecord, isUserLayerRecord, listedLayerFromRecord, storedRecord, type StoredUserLayer, type UserLayer } from './userLayer';

export const DB_NAME = 'ordavia';
export const DB_VERSION = 2;
/** Object store of version 1 (one key-value store); the list was kept whole under one key. */
export const DB_STORE = 'kv';
export const USER_LAYERS_KEY = 'userLayers';
/** One record per user layer, keyed by its id. */
export const LAYER_STORE = 'userLayers';
const POSITION_INDEX = 'position';

/** Persistence of the list: one record per layer. */
export interface UserLayerStore {
  /**
   * The stored layers in list order; an empty list when absent or on any
   * failure. Their features may be left to be rebuilt from `body` (the list
   * does that). `onRecords` is told the records as soon as they are read.
   */
  load(onRecords?: (records: readonly StoredUserLayer[]) => void): Promise<UserLayer[]>;
  /** Writes one layer (new ones go after every stored layer); rejects when the write fails. */
  put(layer: UserLayer): Promise<void>;
  /** Deletes these layers in one transaction; rejects when the write fails. */
  delete(ids: readonly string[]): Promise<void>;
}

function requestError(error: DOMException | null | undefined): Error {
  return error ?? new Error('Lỗi cơ sở dữ liệu đối tượng.');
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
export function createIndexedDbStore(factory: IDBFactory | null | undefined): UserLayerStore {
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
    async load(onRecords) {
      let records: unknown[];
      try {
        const db = await open();
        records = await new Promise<unknown[]>((resolve, reject) => {
          const request = db
            .transaction(LAYER_STORE, 'readonly')
            .objectStore(LAYER_STORE)
            .index(POSITION_INDEX)
            .getAll();
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => reject(requestError(request.error));
        });
      } catch {
        return [];
      }
      const valid = records.filter(isStoredRecord);
      onRecords?.(valid);
      // The list comes back at once; the features are rebuilt after.
      return valid.map(listedLayerFromRecord);
    },
    async put(layer) {
      const db = await open();
      const tx = db.transaction(LAYER_STORE, 'readwrite');
      const done = committed(tx);
      const store = tx.objectStore(LAYER_STORE);
      const existing = store.get(layer.id);
      existing.onsuccess = () => {
        const old: unknown = existing.result;
        if (isStoredRecord(old)) {
          store.put(storedRecord(layer, old.position));
          return;
        }
        // A new layer goes after the last one.
        const last = store.index(POSITION_INDEX).openCursor(null, 'prev');
        last.onsuccess = () => {
          const top = last.result?.value as StoredUserLayer | undefined;
          store.put(storedRecord(layer, top ? top.position + 1 : 0));
        };
      };
      await done;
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
