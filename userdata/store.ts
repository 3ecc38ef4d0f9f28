// The user layers: GeoJSON files the user imported, with what they declared
// about them. The list lives in the web view's object database (written whole
// on every change, in the order of the changes), is offered to every panel
// through the application state, and is drawn on the map as overlays
// "user-" + id.
import { effect, signal, untracked, type ReadonlySignal } from '@preact/signals';
import type { AppState } from '../app/state';
import type { LayerState } from '../app/core';
import type { OverlaySpec } from '../map/types';
import { findCatalogLayer, type LegalStatus } from '../layers/catalog';
import { isDesktopHost } from '../app/desktop';
import type { FeatureCollection } from './geojson';

export interface UserLayer {
  /** Creation time in ms since the epoch, base 36. */
  id: string;
  /** Declared name, trimmed, never empty. */
  title: string;
  /** Name of the imported file, extension included. */
  fileName: string;
  /** Catalog layer (planning or transport) this data stands for, or null. */
  targetLayerId: string | null;
  legalStatus: LegalStatus;
  /** Trimmed; never empty when the status is approved or adjusted. */
  documentNumber: string;
  /** Who supplied the data and when; trimmed, never empty. */
  sourceNote: string;
  /** #rrggbb, fixed at import. */
  color: string;
  /** ISO 8601 UTC with milliseconds. */
  importedAt: string;
  data: FeatureCollection;
  /** Key of the plane grid (userdata/grids.ts) the file was converted from on import, if it was. */
  sourceGrid?: string;
}

export const USER_LAYER_PALETTE = ['#f0782c', '#2bb3a3', '#b07cf0', '#ef6fa6', '#5fbf6a', '#3fa7d6', '#d9b44a'] as const;

export const USER_OVERLAY_PREFIX = 'user-';
export const STORE_WRITE_FAILED = 'Không lưu được vào bộ nhớ thiết bị.';

export const DB_NAME = 'ordavia';
export const DB_VERSION = 1;
export const DB_STORE = 'kv';
export const USER_LAYERS_KEY = 'userLayers';

/** The overlay id and layer-state key of a user layer. */
export function userOverlayId(id: string): string {
  return USER_OVERLAY_PREFIX + id;
}

/** The id of a layer created at `now` (ms since the epoch). */
export function newUserLayerId(now: number): string {
  return Math.floor(now).toString(36);
}

/** The palette colour for a new layer: the entry at the number of existing layers, modulo 7. */
export function pickUserLayerColor(list: readonly unknown[]): string {
  return USER_LAYER_PALETTE[list.length % USER_LAYER_PALETTE.length];
}

/** Colour of a new layer: its target's colour when the target is in the catalog, else the palette's. */
export function newUserLayerColor(targetLayerId: string | null, list: readonly unknown[]): string {
  const target = targetLayerId ? findCatalogLayer(targetLayerId) : undefined;
  return target ? target.color : pickUserLayerColor(list);
}

/** Persistence of the list: read at start, written whole. */
export interface UserLayerStore {
  /** The stored list; an empty list when absent or on any failure. */
  load(): Promise<UserLayer[]>;
  /** Replaces the stored list; rejects when the write fails. */
  save(list: readonly UserLayer[]): Promise<void>;
}

/** A stored record the views can draw: an id, a title and a collection of features. */
function isUserLayerRecord(v: unknown): v is UserLayer {
  if (typeof v !== 'object' || v === null) return false;
  const r = v as Partial<UserLayer>;
  return typeof r.id === 'string' && typeof r.title === 'string' && Array.isArray(r.data?.features);
}

function requestError(error: DOMException | null | undefined): Error {
  return error ?? new Error('Lỗi cơ sở dữ liệu đối tượng.');
}

/**
 * The store over the page's IndexedDB: database "ordavia" (version 1), object
 * store "kv" with caller-given keys, key "userLayers". Opened on first use; the
 * one opening (or its failure) serves the rest of the run.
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
        if (!db.objectStoreNames.contains(DB_STORE)) db.createObjectStore(DB_STORE);
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(requestError(request.error));
    });
    // Keep a failed opening from surfacing as an unhandled rejection.
    opening.catch(() => {});
    return opening;
  }

  return {
    async load() {
      try {
        const db = await open();
        const value = await new Promise<unknown>((resolve, reject) => {
          const request = db.transaction(DB_STORE, 'readonly').objectStore(DB_STORE).get(USER_LAYERS_KEY);
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => reject(requestError(request.error));
        });
        return Array.isArray(value) ? value.filter(isUserLayerRecord) : [];
      } catch {
        return [];
      }
    },
    async save(list) {
      const db = await open();
      await new Promise<void>((resolve, reject) => {
        const tx = db.transaction(DB_STORE, 'readwrite');
        const request = tx.objectStore(DB_STORE).put(list, USER_LAYERS_KEY);
        // Done once the transaction has committed; a failed request aborts it.
        tx.oncomplete = () => resolve();
        tx.onabort = () => reject(requestError(tx.error ?? request.error));
        tx.onerror = () => reject(requestError(request.error));
      });
    },
  };
}

/** The part of the application state this module adds. */
export interface UserLayerState {
  /** The current list, in import order; empty until the stored list has loaded. */
  userLayers: ReadonlySignal<readonly UserLayer[]>;
  /** Appends a layer; resolves once its write has been attempted. */
  addUserLayer(layer: UserLayer): Promise<void>;
  /** Merges `changes` into the layer with this id; resolves once its write has been attempted. */
  updateUserLayer(id: string, changes: Partial<Omit<UserLayer, 'id'>>): Promise<void>;
  /** Drops the layer with this id; resolves once its write has been attempted. */
  removeUserLayer(id: string): Promise<void>;
  /** Loads the stored list (once; later calls share the first load). */
  loadUserLayers(): Promise<void>;
}

type Change = (list: readonly UserLayer[]) => readonly UserLayer[];

/**
 * The list and its operations over a store. Every change is computed from
 * the latest list and shown at once. Writes happen one after another, in the
 * order of the changes, each writing the list current at that moment, and
 * none before the stored list has loaded: changes made earlier are laid over
 * the stored list when it arrives, so nothing stored is overwritten.
 */
export function createUserLayerList(store: UserLayerStore, onWriteFailed: () => void): UserLayerState {
  const userLayers = signal<readonly UserLayer[]>([]);
  let loaded = false;
  let loading: Promise<void> | null = null;
  const early: Change[] = [];
  let queue: Promise<unknown> = Promise.resolve();
  // The list last handed to the store and that write; a queued write finding
  // the same list again shares its outcome instead of writing it twice.
  let lastWritten: readonly UserLayer[] | null = null;
  let lastWrite: Promise<boolean> = Promise.resolve(true);

  function loadUserLayers(): Promise<void> {
    loading ??= store
      .load()
      .catch(() => [] as UserLayer[])
      .then((stored) => {
        loaded = true;
        userLayers.value = early.reduce<readonly UserLayer[]>((list, change) => change(list), stored);
        early.length = 0;
      });
    return loading;
  }

  function write(): Promise<boolean> {
    const list = userLayers.peek();
    if (list === lastWritten) return lastWrite;
    lastWritten = list;
    lastWrite = store.save(list).then(
      () => true,
      () => false,
    );
    return lastWrite;
  }

  function change(fn: Change): Promise<void> {
    userLayers.value = fn(userLayers.peek());
    if (!loaded) early.push(fn);
    const load = loadUserLayers();
    const done = queue.then(() => load).then(write);
    queue = done;
    return done.then((ok) => {
      if (!ok) onWriteFailed();
    });
  }

  return {
    userLayers,
    addUserLayer: (layer) => change((list) => [...list, layer]),
    updateUserLayer: (id, changes) =>
      change((list) => list.map((layer) => (layer.id === id ? { ...layer, ...changes, id: layer.id } : layer))),
    removeUserLayer: (id) => change((list) => list.filter((layer) => layer.id !== id)),
    loadUserLayers,
  };
}

export function createUserLayerState(app: AppState): UserLayerState {
  const factory = typeof indexedDB === 'undefined' ? null : indexedDB;
  return createUserLayerList(createIndexedDbStore(factory), () => app.notify(STORE_WRITE_FAILED, 'warn'));
}

/** The platform's modal yes/no question; false where there is none. */
export function askConfirm(question: string): boolean {
  try {
    return typeof window !== 'undefined' && window.confirm(question);
  } catch {
    return false;
  }
}

/** Deletes one layer after the user confirms; resolves true when it was deleted. */
export async function deleteUserLayer(
  app: Pick<AppState, 'removeUserLayer' | 'notify'>,
  layer: Pick<UserLayer, 'id' | 'title'>,
  confirm: (question: string) => boolean = askConfirm,
): Promise<boolean> {
  if (!confirm('Xóa lớp “' + layer.title + '” khỏi thiết bị?')) return false;
  await app.removeUserLayer(layer.id);
  app.notify('Đã xóa lớp.', 'ok');
  return true;
}

/**
 * Deletes every layer of the list as it is now, after the user confirms: one
 * at a time, each removal written before the next starts.
 */
export async function deleteAllUserLayers(
  app: Pick<AppState, 'userLayers' | 'removeUserLayer' | 'notify'>,
  confirm: (question: string) => boolean = askConfirm,
): Promise<boolean> {
  if (!confirm('Xóa toàn bộ dữ liệu tự nhập khỏi thiết bị?')) return false;
  for (const layer of [...app.userLayers.peek()]) await app.removeUserLayer(layer.id);
  app.notify('Đã xóa dữ liệu nhập.', 'ok');
  return true;
}

/** Where the synchronisation draws: the part of the map view it uses. */
export interface UserOverlayTarget {
  setOverlay(spec: OverlaySpec): void;
  removeOverlay(id: string): void;
}

/** The overlay of one user layer under the given layer states (visible, opaque when it has none). */
export function userOverlaySpec(layer: UserLayer, states: Readonly<Record<string, LayerState>>): OverlaySpec {
  const id = userOverlayId(layer.id);
  const state = states[id];
  return {
    id,
    color: layer.color,
    data: layer.data as OverlaySpec['data'],
    visible: state ? state.visible : true,
    opacity: state ? state.opacity : 1,
    dashed: layer.legalStatus === 'unverified',
  };
}

/**
 * One pass of the user overlay synchronisation: every layer of the list is
 * given to the map; overlays in `drawn` whose layer left the list are taken
 * off. `drawn` is updated to the ids now on the map.
 */
export function syncUserOverlays(
  target: UserOverlayTarget,
  layers: readonly UserLayer[],
  states: Readonly<Record<string, LayerState>>,
  drawn: Set<string>,
): void {
  const now = new Set<string>();
  for (const layer of layers) {
    const spec = userOverlaySpec(layer, states);
    target.setOverlay(spec);
    now.add(spec.id);
  }
  for (const id of drawn) if (!now.has(id)) target.removeOverlay(id);
  drawn.clear();
  for (const id of now) drawn.add(id);
}

/** A desktop host's report on a download it handled. */
export interface HostDownloadDetail {
  fileName?: string;
  /** Where the file was saved (for display). */
  path?: string;
  error?: string;
}

/** Events the desktop host dispatches on the window after a download was saved or failed. */
export const HOST_DOWNLOAD_EVENT = 'ordavia-download';
export const HOST_DOWNLOAD_FAILED_EVENT = 'ordavia-download-failed';

/** The toast telling where the host saved a downloaded file. */
export function hostDownloadMessage(detail: HostDownloadDetail | null | undefined): string {
  const where = detail?.path || detail?.fileName;
  return where ? 'Đã lưu tệp vào ' + where + '.' : 'Đã lưu tệp vào thư mục Tải về.';
}

/** The toast telling that the host could not save a downloaded file. */
export function hostDownloadFailedMessage(detail: HostDownloadDetail | null | undefined): string {
  return detail?.fileName ? 'Không lưu được tệp ' + detail.fileName + '.' : 'Không lưu được tệp.';
}

/**
 * Loads the stored list, keeps the user overlays in step with the map, the
 * list and the layer states, and (inside the desktop host) reports where
 * downloads were saved. Returns the disposer.
 */
export function startUserLayers(app: AppState): () => void {
  void app.loadUserLayers();
  let drawnOn: unknown = null;
  const drawn = new Set<string>();
  const stopSync = effect(() => {
    const map: UserOverlayTarget | null = app.map.value;
    const layers = app.userLayers.value;
    const states = app.layerState.value;
    if (!map) return;
    untracked(() => {
      if (drawnOn !== map) {
        // A new map view starts without any of our overlays.
        drawnOn = map;
        drawn.clear();
      }
      syncUserOverlays(map, layers, states, drawn);
    });
  });

  const win = typeof window === 'undefined' ? null : window;
  let stopDownloads = () => {};
  if (win && isDesktopHost(win)) {
    // Inside the desktop host a download is saved by the host, which tells us where.
    const detail = (event: Event) => (event as CustomEvent<HostDownloadDetail | null>).detail;
    const onSaved = (event: Event) => app.notify(hostDownloadMessage(detail(event)), 'ok');
    const onFailed = (event: Event) => app.notify(hostDownloadFailedMessage(detail(event)), 'error');
    win.addEventListener(HOST_DOWNLOAD_EVENT, onSaved);
    win.addEventListener(HOST_DOWNLOAD_FAILED_EVENT, onFailed);
    stopDownloads = () => {
      win.removeEventListener(HOST_DOWNLOAD_EVENT, onSaved);
      win.removeEventListener(HOST_DOWNLOAD_FAILED_EVENT, onFailed);
    };
  }

  return () => {
    stopSync();
    stopDownloads();
  };
}
