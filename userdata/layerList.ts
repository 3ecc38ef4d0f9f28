// The list of user layers offered to every panel through the application
// state: shown at once when it changes, each change written to the object
// database after the one before, none before the stored list has loaded.
import { signal, type ReadonlySignal } from '@preact/signals';
import { ShownError, failureMessage, unreadableLayerText, userLayerStoreTexts } from '../app/failure';
import type { CoreState } from '../app/core';
import { hostStorageFree } from '../app/desktop';
import type { LegalStatus } from '../layers/catalog';
import type { UserHit } from '../layers/pointInfo';
import type { Position } from '../map/geometry';
import type { SearchResult } from '../search/text';
import { featuresBounds, type BBox } from '../map/geometry';
import type { ReadableFile } from './geojson';
import type { LayerBody } from './layerBody';
import { inPageLayerFeatures, type LayerFeatureSource, type UserLayerFeatures } from './layerFeatures';
import { createLayerFeatures } from './layerClient';
import { readUserFile, type ReadOptions, type ReadProgress, type ReadResult } from './readClient';
import { newUserLayerColor, newUserLayerId, userOverlayId, type UnreadableUserLayer, type UserLayer } from './userLayer';
import { bodyDigest, checkBody } from './bodyDigest';
import { createIndexedDbStore, type UserLayerStore } from './layerStore';
import type { OverlayLayer } from './userOverlays';

/** A change other than an addition that could not be written (it stays in the list for this run). */
export const STORE_WRITE_FAILED = 'Không lưu được vào bộ nhớ thiết bị.';

/** How the list tells the user of a failure. */
export type ListNotify = (text: string, kind: 'warn' | 'error') => void;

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
   * it once it is stored and read back as written. Its features are those
   * its read validated (`input.read`), else the holder reads them from the
   * stored form. When it cannot be stored it leaves the list again, nothing
   * of it is kept, and this rejects with a ShownError saying why (no room
   * left, or the storage failed) and what to do.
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
  /**
   * Appends a layer; resolves once its write has been attempted. A layer that
   * cannot be stored leaves the list again, and the user is told why.
   */
  addUserLayer(layer: UserLayer): Promise<void>;
  /** Merges `changes` into the layer with this id; resolves once its write has been attempted. */
  updateUserLayer(id: string, changes: Partial<Omit<UserLayer, 'id'>>): Promise<void>;
  /** Drops the layer with this id; resolves once its write has been attempted. */
  removeUserLayer(id: string): Promise<void>;
  /** Drops these layers (listed or unreadable) in one write; resolves once it has been attempted. */
  removeUserLayers(ids: readonly string[]): Promise<void>;
  /**
   * Stored layers that could not be read (a damaged record, a stored text
   * that is cut short or not what was written): not in `userLayers`, kept
   * until the user deletes them. The user is told of each when it is found.
   */
  unreadableUserLayers: ReadonlySignal<readonly UnreadableUserLayer[]>;
  /** Deletes the record of an unreadable layer; resolves once its write has been attempted. */
  removeUnreadableUserLayer(id: string): Promise<void>;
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
  notify: ListNotify,
  showLayer: (overlayId: string) => void = () => {},
  features: UserLayerFeatures = inPageLayerFeatures(),
): UserLayerState {
  const userLayers = signal<readonly UserLayer[]>([]);
  const loadingUserLayers = signal<readonly OverlayLayer[]>([]);
  const importTarget = signal('');
  const userLayersLoaded = signal(false);
  const unreadableUserLayers = signal<readonly UnreadableUserLayer[]>([]);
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
    const given: Promise<void>[] = [];
    for (const layer of userLayers.peek()) if (notGiven.has(layer.id)) given.push(giveFeatures(layer));
    notGiven.clear();
    // When every stored layer given now has been checked and read, on the page's timeline (developer tools, tests).
    void Promise.all(given).then(() => {
      if (typeof performance !== 'undefined') performance.mark?.('ordavia:user-layers-checked');
    });
  }

  function loadUserLayers(): Promise<void> {
    loading ??= store
      .load((records) => {
        // When the stored records were read, on the page's timeline (developer tools, benchmarks).
        if (typeof performance !== 'undefined') performance.mark?.('ordavia:user-layers-records');
        if (!loaded) loadingUserLayers.value = records;
      }, (records) => {
        for (const record of records) tellUnreadable(record);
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

  /** Takes an unreadable layer out of the list, keeps it among the unreadable ones and tells the user. */
  function tellUnreadable(layer: UnreadableUserLayer): void {
    const { id, title, fileName } = layer;
    unreadableUserLayers.value = [...unreadableUserLayers.peek().filter((u) => u.id !== id), { id, title, fileName }];
    notify(unreadableLayerText(title || fileName), 'error');
  }

  /**
   * Gives the features of a layer to their holder: those in hand, else the
   * stored text, which the holder reads itself. A stored layer is first
   * compared with what was written (its digest); one that differs, or whose
   * text the holder cannot read, leaves the list and is told to the user as
   * unreadable (the record itself is left for the user to delete): for a
   * stored layer, at the read ahead after start or when the first question
   * is asked.
   */
  async function giveFeatures(layer: UserLayer, read?: number): Promise<void> {
    notGiven.delete(layer.id);
    const listed = () => userLayers.peek().some((l) => l.id === layer.id && l.body === layer.body && l.data === layer.data);
    if (!layer.data && layer.body && layer.digest && read === undefined) {
      const check = await checkBody(layer.body, layer.digest).catch(() => 'short' as const);
      if (!listed()) return;
      if (check !== 'same') {
        userLayers.value = userLayers.peek().filter((l) => l.id !== layer.id);
        tellUnreadable(layer);
        return;
      }
    }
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
    if (ok || !listed()) return;
    userLayers.value = userLayers.peek().filter((l) => l.id !== layer.id || l.body !== layer.body || l.data !== layer.data);
    tellUnreadable(layer);
  }

  /** Shows a change at once and queues its write; resolves with the write's failure, or null. */
  function change(fn: Change, write: () => Promise<void>): Promise<unknown> {
    userLayers.value = fn(userLayers.peek());
    if (!loaded) early.push(fn);
    const load = loadUserLayers();
    const done = queue
      .then(() => load)
      .then(write)
      .then(
        () => null,
        (e: unknown) => e ?? new Error(),
      );
    queue = done;
    return done;
  }

  /** A change other than an addition: a failed write warns and the change stays for this run. */
  async function changeOrWarn(fn: Change, write: () => Promise<void>): Promise<void> {
    const failure = await change(fn, write);
    if (failure === null) return;
    console.warn('[userdata]', failure);
    notify(STORE_WRITE_FAILED, 'warn');
  }

  /** Adds a layer and writes it; resolves with the sentence telling why it could not be kept, or null. */
  async function addLayer(layer: UserLayer, read?: number): Promise<string | null> {
    void giveFeatures(layer, read);
    const failure = await change((list) => [...list, layer], () => store.put(layer));
    if (failure === null) return null;
    console.warn('[userdata]', failure);
    // Nothing of it was kept: the list is as it was before.
    userLayers.value = userLayers.peek().filter((l) => l.id !== layer.id);
    forget([layer.id]);
    return failureMessage(userLayerStoreTexts(layer.title), failure);
  }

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
      const written = addLayer(layer, input.read);
      showLayer(userOverlayId(layer.id));
      const failure = await written;
      if (failure !== null) throw new ShownError(failure);
      return layer;
    },
    async readUserLayerFile(file, onProgress, signal, options) {
      const result = await readUserFile(features, file, onProgress, signal, options);
      // The stored form's digest is made while the user declares the layer: its write then finds it ready.
      result.body.then(
        (body) => void bodyDigest(body).catch(() => {}),
        () => {},
      );
      return result;
    },
    addUserLayer: async (layer) => {
      const failure = await addLayer(layer);
      if (failure !== null) notify(failure, 'error');
    },
    updateUserLayer: (id, changes) => {
      const apply: Change = (list) =>
        list.map((layer) =>
          layer.id !== id
            ? layer
            : changes.data
              ? // New features: their stored form and bounds are made again from them.
                {
                  ...layer,
                  ...changes,
                  id: layer.id,
                  body: undefined,
                  digest: undefined,
                  bbox: changes.bbox ?? featuresBounds(changes.data.features),
                }
              : { ...layer, ...changes, id: layer.id },
        );
      const done = changeOrWarn(apply, async () => {
        const layer = userLayers.peek().find((l) => l.id === id);
        if (layer) await store.put(layer);
      });
      const changed = changes.data && userLayers.peek().find((l) => l.id === id);
      if (changed) void giveFeatures(changed);
      return done;
    },
    removeUserLayer: (id) => {
      forget([id]);
      return changeOrWarn((list) => list.filter((layer) => layer.id !== id), () => store.delete([id]));
    },
    removeUserLayers: (ids) => {
      const gone = new Set(ids);
      forget(ids);
      const written = changeOrWarn((list) => list.filter((layer) => !gone.has(layer.id)), () => store.delete([...ids]));
      return written.then(() => {
        unreadableUserLayers.value = unreadableUserLayers.peek().filter((u) => !gone.has(u.id));
      });
    },
    unreadableUserLayers,
    async removeUnreadableUserLayer(id) {
      const failure = await change((list) => list, () => store.delete([id]));
      if (failure !== null) {
        console.warn('[userdata]', failure);
        notify(STORE_WRITE_FAILED, 'warn');
        return;
      }
      unreadableUserLayers.value = unreadableUserLayers.peek().filter((u) => u.id !== id);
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
    createIndexedDbStore(factory, () => hostStorageFree()),
    notify,
    (overlayId) => setLayer(overlayId, { visible: true, opacity: 1 }),
    createLayerFeatures(),
  );
}
