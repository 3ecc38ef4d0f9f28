// The user layers: GeoJSON files the user imported, with what they declared
// about them. Each layer is one record of the web view's object database
// (written when it changes, in the order of the changes; its features kept as
// a Blob of their normalised text), the list is offered to every panel
// through the application state, and each layer is drawn on the map as the
// overlay "user-" + id, which the renderer reads from a Blob of its geometries.
import { effect, signal, untracked, type ReadonlySignal } from '@preact/signals';
import type { CoreState } from '../app/core';
import type { LayerState } from '../app/types';
import type { OverlaySpec } from '../map/types';
import { findCatalogLayer, type LegalStatus } from '../layers/catalog';
import type { UserHit } from '../layers/pointInfo';
import type { Position } from '../map/geometry';
import type { SearchResult } from '../search/text';
import { isDesktopHost } from '../app/desktop';
import { featuresBounds, type BBox } from '../map/geometry';
import type { FeatureCollection, ReadableFile } from './geojson';
import { decodeBody, encodeBody, isLayerBody, type LayerBody } from './layerBody';
import { inPageLayerFeatures, type LayerFeatureSource, type UserLayerFeatures } from './layerFeatures';
import { createLayerFeatures } from './layerClient';
import { readUserFile, type ReadOptions, type ReadProgress, type ReadResult } from './readClient';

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
  /**
   * The features, when the page holds them (a layer made from features in
   * hand). A stored or imported layer has only `body`: its features are held
   * by the layers' worker (userdata/layerFeatures.ts), which answers point
   * information and search, and an export reads them from `body`.
   */
  data?: FeatureCollection;
  /** Key of the plane grid (userdata/grids.ts) the file was converted from on import, if it was. */
  sourceGrid?: string;
  /** The features' stored form (also what the map draws from); made from `data` when absent. */
  body?: LayerBody;
  /** [west, south, east, north] of the features, kept with the layer so the view can fit it before they are rebuilt. */
  bbox?: BBox | null;
}

/** A layer whose features are at hand. */
export type UserLayerWithFeatures = UserLayer & { data: FeatureCollection };

/** Number of features of a layer (known before they are rebuilt). */
export function userLayerCount(layer: Pick<UserLayer, 'data' | 'body'>): number {
  return layer.data ? layer.data.features.length : (layer.body?.count ?? 0);
}

/** Bounds of a layer's features: kept with it, or measured from the features at hand. */
export function userLayerBounds(layer: Pick<UserLayer, 'data' | 'bbox'>): BBox | undefined {
  if (layer.bbox) return layer.bbox;
  return layer.data ? featuresBounds(layer.data.features) : undefined;
}

/** The features of a layer: those at hand, or rebuilt from its stored form. */
export async function userLayerFeatures(layer: Pick<UserLayer, 'data' | 'body'>): Promise<FeatureCollection> {
  if (layer.data) return layer.data;
  if (layer.body) return decodeBody(layer.body);
  return { type: 'FeatureCollection', features: [] };
}

export const USER_LAYER_PALETTE = ['#f0782c', '#2bb3a3', '#b07cf0', '#ef6fa6', '#5fbf6a', '#3fa7d6', '#d9b44a'] as const;

export const USER_OVERLAY_PREFIX = 'user-';
export const STORE_WRITE_FAILED = 'Không lưu được vào bộ nhớ thiết bị.';

export const DB_NAME = 'ordavia';
export const DB_VERSION = 2;
/** Object store of version 1 (one key-value store); the list was kept whole under one key. */
export const DB_STORE = 'kv';
export const USER_LAYERS_KEY = 'userLayers';
/** One record per user layer, keyed by its id. */
export const LAYER_STORE = 'userLayers';
const POSITION_INDEX = 'position';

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

/** What is kept of a layer: its declaration, its place in the list and its features' stored form. */
export interface StoredUserLayer extends Omit<UserLayer, 'data' | 'body'> {
  position: number;
  body: LayerBody;
}

const DECLARATION_KEYS = [
  'id',
  'title',
  'fileName',
  'targetLayerId',
  'legalStatus',
  'documentNumber',
  'sourceNote',
  'color',
  'importedAt',
] as const;

/** A layer of the old whole-list form the views can draw: an id, a title and a collection of features. */
function isUserLayerRecord(v: unknown): v is UserLayer {
  if (typeof v !== 'object' || v === null) return false;
  const r = v as Partial<UserLayer>;
  return typeof r.id === 'string' && typeof r.title === 'string' && Array.isArray(r.data?.features);
}

function isStoredRecord(v: unknown): v is StoredUserLayer {
  if (typeof v !== 'object' || v === null) return false;
  const r = v as Partial<StoredUserLayer>;
  return typeof r.id === 'string' && typeof r.title === 'string' && typeof r.position === 'number' && isLayerBody(r.body);
}

/** The record of a layer at a place in the list. */
export function storedRecord(layer: UserLayer, position: number): StoredUserLayer {
  const record = {} as Record<string, unknown>;
  for (const key of DECLARATION_KEYS) record[key] = layer[key];
  if (layer.sourceGrid) record.sourceGrid = layer.sourceGrid;
  const bbox = userLayerBounds(layer);
  if (bbox) record.bbox = bbox;
  record.position = position;
  record.body = layer.body ?? encodeBody(layer.data ?? { type: 'FeatureCollection', features: [] });
  return record as unknown as StoredUserLayer;
}

const isBBox = (v: unknown): v is BBox => Array.isArray(v) && v.length === 4 && v.every((n) => typeof n === 'number' && Number.isFinite(n));

/** The layer of a record as the list takes it: without its features, which are rebuilt later. */
export function listedLayerFromRecord(record: StoredUserLayer): UserLayer {
  const layer = {} as Record<string, unknown>;
  for (const key of DECLARATION_KEYS) layer[key] = record[key];
  if (typeof record.sourceGrid === 'string') layer.sourceGrid = record.sourceGrid;
  if (isBBox(record.bbox)) layer.bbox = record.bbox;
  layer.body = record.body;
  return layer as unknown as UserLayer;
}

/** The layer of a record, its features rebuilt from their stored form. */
export async function layerFromRecord(record: StoredUserLayer): Promise<UserLayerWithFeatures> {
  const layer = listedLayerFromRecord(record);
  return { ...layer, data: await decodeBody(record.body) };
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

/** What `importUserLayer` takes: a file read by `readUserLayerFile` and the user's declaration. */
export interface UserLayerImport {
  fileName: string;
  body: LayerBody;
  title: string;
  targetLayerId: string | null;
  legalStatus: LegalStatus;
  documentNumber: string;
  sourceNote: string;
  /** Key of the plane grid the file was converted from, when it was. */
  sourceGrid?: string;
  /** Bounds of the features (from the reading statistics). */
  bbox?: BBox | null;
  /** The read the file came from (`readUserLayerFile`): its features are taken from there, not read again. */
  read?: number;
}

/** The part of the application state this module adds. */
export interface UserLayerState {
  /** The current list, in import order; empty until the stored list has loaded. */
  userLayers: ReadonlySignal<readonly UserLayer[]>;
  /**
   * Builds the layer of an imported file (id and time now, colour by the
   * colour rule, declaration trimmed), adds it, shows it, and resolves with
   * it once its write has been attempted. Its features are those its read
   * validated (`input.read`), else the holder reads them from the stored form.
   */
  importUserLayer(input: UserLayerImport): Promise<UserLayer>;
  /**
   * Reads, validates and measures a user's file where the layers' features
   * are held (see readUserFile); the layer imported from it is then given
   * the features of that read.
   */
  readUserLayerFile(
    file: ReadableFile | Blob,
    onProgress?: (progress: ReadProgress) => void,
    signal?: AbortSignal,
    options?: ReadOptions,
  ): Promise<ReadResult>;
  /** Appends a layer; resolves once its write has been attempted. */
  addUserLayer(layer: UserLayer): Promise<void>;
  /** Merges `changes` into the layer with this id; resolves once its write has been attempted. */
  updateUserLayer(id: string, changes: Partial<Omit<UserLayer, 'id'>>): Promise<void>;
  /** Drops the layer with this id; resolves once its write has been attempted. */
  removeUserLayer(id: string): Promise<void>;
  /** Drops these layers in one write; resolves once it has been attempted. */
  removeUserLayers(ids: readonly string[]): Promise<void>;
  /**
   * The imported polygons at a position, for each layer in list order its
   * first five (see userHitsAt), asked of the worker holding the features.
   */
  userLayerHits(position: Position): Promise<UserHit<UserLayer>[]>;
  /** The best `limit` features of the user layers for a search text (see searchLocalLayers). */
  searchUserLayers(text: string, limit: number): Promise<SearchResult[]>;
  /** Loads the stored list (once; later calls share the first load). */
  loadUserLayers(): Promise<void>;
  /**
   * Gives the worker holding the features the stored layers it has not read
   * yet, now rather than with the first question (a read ahead once the map
   * is drawn).
   */
  readStoredLayers(): void;
  /** True once the stored list has been read (or found unreadable) and is in `userLayers`. */
  userLayersLoaded: ReadonlySignal<boolean>;
  /**
   * Stored layers read but not yet in the list (a store may give the records
   * before the list): the map can draw them from their stored form meanwhile.
   */
  loadingUserLayers: ReadonlySignal<readonly OverlayLayer[]>;
  /** The catalog layer the import tab is to take as target when it next opens ('' for none). */
  importTarget: ReadonlySignal<string>;
  /** Leaves a target for the import tab. */
  setImportTarget(layerId: string): void;
  /** The target left for the import tab, once: it is cleared as it is taken. */
  takeImportTarget(): string;
}

type Change = (list: readonly UserLayer[]) => readonly UserLayer[];

/**
 * The list and its operations over a store. Every change is computed from
 * the latest list and shown at once. Writes touch only the records a change
 * concerns; they happen one after another, in the order of the changes, and
 * none before the stored list has loaded: changes made earlier are laid over
 * the stored list when it arrives, so nothing stored is lost.
 */
export function createUserLayerList(
  store: UserLayerStore,
  onWriteFailed: () => void,
  showLayer: (overlayId: string) => void = () => {},
  features: UserLayerFeatures = inPageLayerFeatures(),
): UserLayerState {
  const userLayers = signal<readonly UserLayer[]>([]);
  const loadingUserLayers = signal<readonly OverlayLayer[]>([]);
  const importTarget = signal('');
  const userLayersLoaded = signal(false);
  let loaded = false;
  let loading: Promise<void> | null = null;
  const early: Change[] = [];
  let queue: Promise<unknown> = Promise.resolve();
  /**
   * Stored layers whose features the holder has not been given yet: they are
   * given with the first question (a click, a search), so that reading them
   * never competes with the map drawing the same layers after a start.
   */
  const notGiven = new Set<string>();

  function giveStored(): void {
    if (notGiven.size === 0) return;
    for (const layer of userLayers.peek()) if (notGiven.has(layer.id)) void giveFeatures(layer);
    notGiven.clear();
  }

  function loadUserLayers(): Promise<void> {
    loading ??= store
      .load((records) => {
        // When the stored records were read, on the page's timeline (developer tools, benchmarks).
        if (typeof performance !== 'undefined') performance.mark?.('ordavia:user-layers-records');
        if (!loaded) loadingUserLayers.value = records;
      })
      .catch(() => [] as UserLayer[])
      .then((stored) => {
        loaded = true;
        loadingUserLayers.value = [];
        userLayers.value = early.reduce<readonly UserLayer[]>((list, change) => change(list), stored);
        early.length = 0;
        userLayersLoaded.value = true;
        for (const layer of stored) notGiven.add(layer.id);
      });
    return loading;
  }

  /**
   * Gives the features of a layer to their holder: those in hand, else the
   * stored text, which the holder reads itself. A stored text that cannot be
   * read takes its layer out of the list (the record itself is left alone):
   * for a stored layer, when the first question is asked.
   */
  async function giveFeatures(layer: UserLayer, read?: number): Promise<void> {
    notGiven.delete(layer.id);
    const source: LayerFeatureSource = layer.data
      ? { features: layer.data.features }
      : layer.body
        ? { blob: layer.body.blob, count: layer.body.count, ...(read !== undefined ? { read } : {}) }
        : { features: [] };
    let ok = false;
    try {
      ok = await features.add(layer.id, source);
    } catch {
      // A holder that failed is started again with the next question.
      return;
    }
    if (!ok) userLayers.value = userLayers.peek().filter((l) => l.id !== layer.id || l.body !== layer.body || l.data !== layer.data);
  }

  function change(fn: Change, write: () => Promise<void>): Promise<void> {
    userLayers.value = fn(userLayers.peek());
    if (!loaded) early.push(fn);
    const load = loadUserLayers();
    const done = queue
      .then(() => load)
      .then(write)
      .then(
        () => true,
        () => false,
      );
    queue = done;
    return done.then((ok) => {
      if (!ok) onWriteFailed();
    });
  }

  const addUserLayer = (layer: UserLayer, read?: number) => {
    void giveFeatures(layer, read);
    return change((list) => [...list, layer], () => store.put(layer));
  };

  const forget = (ids: readonly string[]) => {
    for (const id of ids) notGiven.delete(id);
    features.remove(ids).catch(() => {});
  };

  return {
    userLayers,
    async importUserLayer(input) {
      const now = Date.now();
      const title = input.title.trim();
      const targetLayerId = input.targetLayerId || null;
      const color = newUserLayerColor(targetLayerId, userLayers.peek());
      const layer: UserLayer = {
        id: newUserLayerId(now),
        title,
        fileName: input.fileName,
        targetLayerId,
        legalStatus: input.legalStatus,
        documentNumber: input.documentNumber.trim(),
        sourceNote: input.sourceNote.trim(),
        color,
        importedAt: new Date(now).toISOString(),
        body: input.body,
        ...(input.sourceGrid ? { sourceGrid: input.sourceGrid } : {}),
        ...(input.bbox ? { bbox: input.bbox } : {}),
      };
      const written = addUserLayer(layer, input.read);
      showLayer(userOverlayId(layer.id));
      await written;
      return layer;
    },
    readUserLayerFile: (file, onProgress, signal, options) => readUserFile(features, file, onProgress, signal, options),
    addUserLayer: (layer) => addUserLayer(layer),
    updateUserLayer: (id, changes) => {
      const apply: Change = (list) =>
        list.map((layer) =>
          layer.id !== id
            ? layer
            : changes.data
              ? // New features: their stored form and bounds are made again from them.
                { ...layer, ...changes, id: layer.id, body: undefined, bbox: changes.bbox ?? featuresBounds(changes.data.features) }
              : { ...layer, ...changes, id: layer.id },
        );
      const done = change(apply, async () => {
        const layer = userLayers.peek().find((l) => l.id === id);
        if (layer) await store.put(layer);
      });
      const changed = changes.data && userLayers.peek().find((l) => l.id === id);
      if (changed) void giveFeatures(changed);
      return done;
    },
    removeUserLayer: (id) => {
      forget([id]);
      return change((list) => list.filter((layer) => layer.id !== id), () => store.delete([id]));
    },
    removeUserLayers: (ids) => {
      const gone = new Set(ids);
      forget(ids);
      return change((list) => list.filter((layer) => !gone.has(layer.id)), () => store.delete([...ids]));
    },
    async userLayerHits(position) {
      giveStored();
      const list = userLayers.peek();
      const byId = new Map(list.map((l) => [l.id, l]));
      const hits = await features.hits(
        position,
        list.map((l) => l.id),
      );
      return hits.flatMap(({ layerId, feature }) => {
        const layer = byId.get(layerId);
        return layer ? [{ layer, feature }] : [];
      });
    },
    searchUserLayers(text, limit) {
      giveStored();
      const layers = userLayers.peek().map((l) => ({
        id: l.id,
        title: l.title,
        source: l.sourceNote.trim() !== '' ? l.sourceNote : l.fileName,
      }));
      return features.search(text, layers, limit);
    },
    loadUserLayers,
    readStoredLayers: giveStored,
    userLayersLoaded,
    loadingUserLayers,
    importTarget,
    setImportTarget: (layerId) => {
      importTarget.value = layerId;
    },
    takeImportTarget: () => {
      const value = importTarget.peek();
      importTarget.value = '';
      return value;
    },
  };
}

/** What the user layers use of the rest of the state. */
export type UserLayerDeps = Pick<CoreState, 'notify' | 'setLayer'>;

export function createUserLayerState({ notify, setLayer }: UserLayerDeps): UserLayerState {
  const factory = typeof indexedDB === 'undefined' ? null : indexedDB;
  return createUserLayerList(
    createIndexedDbStore(factory),
    () => notify(STORE_WRITE_FAILED, 'warn'),
    (overlayId) => setLayer(overlayId, { visible: true, opacity: 1 }),
    createLayerFeatures(),
  );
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
  app: Pick<UserLayerState, 'removeUserLayer'> & Pick<CoreState, 'notify'>,
  layer: Pick<UserLayer, 'id' | 'title'>,
  confirm: (question: string) => boolean = askConfirm,
): Promise<boolean> {
  if (!confirm('Xóa lớp “' + layer.title + '” khỏi thiết bị?')) return false;
  await app.removeUserLayer(layer.id);
  app.notify('Đã xóa lớp.', 'ok');
  return true;
}

/**
 * Deletes every layer of the list as it is now, after the user confirms, in
 * one write: the stored list loses all of them or, when the write fails, none.
 */
export async function deleteAllUserLayers(
  app: Pick<UserLayerState, 'userLayers' | 'removeUserLayers'> & Pick<CoreState, 'notify'>,
  confirm: (question: string) => boolean = askConfirm,
): Promise<boolean> {
  if (!confirm('Xóa toàn bộ dữ liệu tự nhập khỏi thiết bị?')) return false;
  await app.removeUserLayers(app.userLayers.peek().map((layer) => layer.id));
  app.notify('Đã xóa dữ liệu nhập.', 'ok');
  return true;
}

/** Where the synchronisation draws: the part of the map view it uses. */
export interface UserOverlayTarget {
  setOverlay(spec: OverlaySpec): void;
  removeOverlay(id: string): void;
  /** Runs `fn` once every overlay given is drawn and the map idle; returns the cancel. */
  onceOverlaysDrawn?(fn: () => void): () => void;
}

/** What drawing a user layer needs. */
export type OverlayLayer = Pick<UserLayer, 'id' | 'color' | 'legalStatus'> & { body?: LayerBody; data?: FeatureCollection };

/** The overlay of one user layer under the given layer states (visible, opaque when it has none). */

export function userOverlaySpec(layer: OverlayLayer, states: Readonly<Record<string, LayerState>>): OverlaySpec {
  const id = userOverlayId(layer.id);
  const state = states[id];
  return {
    id,
    color: layer.color,
    data: layer.body ? (layer.body.drawing ?? layer.body.blob) : ((layer.data ?? { type: 'FeatureCollection', features: [] }) as OverlaySpec['data']),
    ...(layer.body ? { featureCount: layer.body.count } : {}),
    // Clicks find a user layer's features through the layers' own index.
    clickHits: false,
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
  layers: readonly OverlayLayer[],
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

/** Runs `fn` when the page's thread is next idle; returns the cancel. */
function whenPageIdle(fn: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback(fn, { timeout: 2000 });
    return () => cancelIdleCallback(handle);
  }
  const timer = setTimeout(fn, 0);
  return () => clearTimeout(timer);
}

/**
 * Loads the stored list, keeps the user overlays in step with the map, the
 * list and the layer states, and (inside the desktop host) reports where
 * downloads were saved. Started with the map, before the rest of start-up:
 * the list needs only the small records, and the map holds the overlays
 * until its style has loaded, then draws them together with the basemap.
 * Once the first map is settled and idle with them, the worker reads the
 * stored layers ahead of the first question. Returns the disposer.
 */
export function startUserLayers(
  app: Pick<CoreState, 'map' | 'layerState' | 'notify' | 'startupSettled'> &
    Pick<UserLayerState, 'userLayers' | 'loadingUserLayers' | 'loadUserLayers' | 'userLayersLoaded' | 'readStoredLayers'>,
): () => void {
  void app.loadUserLayers();
  let drawnOn: unknown = null;
  const drawn = new Set<string>();
  const stopSync = effect(() => {
    const map: UserOverlayTarget | null = app.map.value;
    const listed = app.userLayers.value;
    const loadingLayers = app.loadingUserLayers.value;
    const states = app.layerState.value;
    if (!map) return;
    // Stored layers read but not yet listed are drawn from their stored form meanwhile.
    const ids = new Set(listed.map((l) => l.id));
    const layers = [...listed, ...loadingLayers.filter((l) => !ids.has(l.id))];
    untracked(() => {
      if (drawnOn !== map) {
        // A new map view starts without any of our overlays.
        drawnOn = map;
        drawn.clear();
      }
      syncUserOverlays(map, layers, states, drawn);
    });
  });

  // The read ahead: after the first map has settled and the list is in, once
  // the map has drawn the overlays (so that it does not compete with their
  // parse in the renderer's workers) and the page is idle.
  let readAhead: 'waiting' | 'scheduled' | 'done' = 'waiting';
  let cancelReadAhead = () => {};
  const stopReadAhead = effect(() => {
    if (readAhead !== 'waiting' || !app.startupSettled.value || !app.userLayersLoaded.value) return;
    readAhead = 'scheduled';
    untracked(() => {
      const read = () => {
        readAhead = 'done';
        cancelReadAhead = () => {};
        // A mark on the page's timeline (developer tools, benchmarks).
        if (typeof performance !== 'undefined') performance.mark?.('ordavia:user-layers-read-ahead');
        app.readStoredLayers();
      };
      const map: UserOverlayTarget | null = app.map.peek();
      if (!map?.onceOverlaysDrawn) {
        cancelReadAhead = whenPageIdle(read);
        return;
      }
      let drawn = false;
      const stopWaiting = map.onceOverlaysDrawn(() => {
        drawn = true;
        cancelReadAhead = whenPageIdle(read);
      });
      if (!drawn) cancelReadAhead = stopWaiting;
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
    stopReadAhead();
    cancelReadAhead();
    stopDownloads();
  };
}
