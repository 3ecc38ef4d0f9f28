// The reference layers that ship with data: each file is loaded the first
// time it is needed, validated like an imported file, kept for the rest of the
// window's life, and drawn as a map overlay that follows its layer state.
import { effect, signal, untracked, type ReadonlySignal } from '@preact/signals';
import type { CoreState } from '../app/core';
import type { LayerState } from '../app/types';
import type { OverlaySpec } from '../map/types';
import { validateGeoJson, type FeatureCollection } from '../userdata/geojson';
import { SHIPPED_LAYERS, findCatalogLayer } from './catalog';

export type RefStatus = 'loading' | 'ready' | 'error';

export interface RefDataState {
  /** Loaded collections by layer id; an entry, once made, stays. */
  refData: ReadonlySignal<Readonly<Record<string, FeatureCollection>>>;
  /** Load state by layer id; no entry means never requested. */
  refStatus: ReadonlySignal<Readonly<Record<string, RefStatus>>>;
  /**
   * The layer's collection, loading it on first need; null for layers without
   * a data file and when the load failed (the next call tries again).
   */
  ensureRefData(id: string): Promise<FeatureCollection | null>;
}

/** Fetches one file of the application by its path from the root ("/data/ref/…"). */
export type FetchFile = (path: string) => Promise<Response>;

/** The state of a layer not given one: hidden, fully opaque. */
export const HIDDEN_LAYER: LayerState = { visible: false, opacity: 1 };

/**
 * The reference-data cache over a given fetch. Concurrent requests for one
 * layer share a single load; a failed load is forgotten so that the next
 * request loads again.
 */
export function createRefCache(fetchFile: FetchFile): RefDataState {
  const refData = signal<Readonly<Record<string, FeatureCollection>>>({});
  const refStatus = signal<Readonly<Record<string, RefStatus>>>({});
  const pending = new Map<string, Promise<FeatureCollection | null>>();

  const setStatus = (id: string, status: RefStatus) => {
    refStatus.value = { ...refStatus.peek(), [id]: status };
  };

  async function load(id: string, url: string): Promise<FeatureCollection | null> {
    try {
      const response = await fetchFile(url);
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      const collection = validateGeoJson(await response.json());
      refData.value = { ...refData.peek(), [id]: collection };
      setStatus(id, 'ready');
      return collection;
    } catch {
      // Reference layers fail silently: the panel shows the error badge.
      pending.delete(id);
      setStatus(id, 'error');
      return null;
    }
  }

  function ensureRefData(id: string): Promise<FeatureCollection | null> {
    const layer = findCatalogLayer(id);
    if (!layer?.dataUrl) return Promise.resolve(null);
    const existing = pending.get(id);
    if (existing) return existing;
    setStatus(id, 'loading');
    const result = load(id, '/' + layer.dataUrl);
    pending.set(id, result);
    return result;
  }

  return { refData, refStatus, ensureRefData };
}

/** The reference data of the application, read from its own files. */
export function createRefDataState(): RefDataState {
  return createRefCache((path) => fetch(path));
}

/** Where the synchronisation draws: the part of the map view it uses. */
export interface OverlayTarget {
  setOverlay(spec: OverlaySpec): void;
}

/**
 * One pass of the overlay synchronisation: every shipped layer that is
 * visible is loaded; every loaded layer is drawn, hidden ones with visibility
 * off (a loaded layer is never taken off the map). Boundaries are dashed.
 */
export function syncRefOverlays(
  target: OverlayTarget,
  layerState: Readonly<Record<string, LayerState>>,
  refData: Readonly<Record<string, FeatureCollection>>,
  ensureRefData: (id: string) => unknown,
): void {
  for (const layer of SHIPPED_LAYERS) {
    const state = layerState[layer.id] ?? HIDDEN_LAYER;
    const data = refData[layer.id];
    if (!data) {
      if (state.visible) void ensureRefData(layer.id);
      continue;
    }
    target.setOverlay({
      id: layer.id,
      color: layer.color,
      data: data as OverlaySpec['data'],
      visible: state.visible,
      opacity: state.opacity,
      dashed: layer.group === 'boundary',
    });
  }
}

/** Keeps the reference overlays in step with the map, the layer states and the loaded data. */
export function startRefData(app: Pick<CoreState, 'map' | 'layerState'> & RefDataState): () => void {
  return effect(() => {
    const map = app.map.value;
    const states = app.layerState.value;
    const data = app.refData.value;
    if (!map) return;
    untracked(() => syncRefOverlays(map, states, data, app.ensureRefData));
  });
}
