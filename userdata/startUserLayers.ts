// Start-up of the user layers: the stored list is loaded, the overlays kept
// in step with the map, the list and the layer states, the stored layers read
// ahead once the first map is idle, and (inside the desktop host) downloads
// reported.
import { effect, untracked } from '@preact/signals';
import type { CoreState } from '../app/core';
import { isDesktopHost } from '../app/desktop';
import { listenForHostDownloads } from './hostDownloads';
import type { UserLayerState } from './layerList';
import { syncUserOverlays, type UserOverlayTarget } from './userOverlays';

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
  const stopDownloads = win && isDesktopHost(win) ? listenForHostDownloads(win, app.notify) : () => {};

  return () => {
    stopSync();
    stopReadAhead();
    cancelReadAhead();
    stopDownloads();
  };
}
