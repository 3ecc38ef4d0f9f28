// The root's part of the map: creates the one map view in the map area and
// keeps it in step with the application state (pixel ratio, motion, basemap),
// turns clicks into the selection, and exposes the renderer to automation.
import { effect, signal } from '@preact/signals';
import type { CoreState } from '../app/core';
import type { PackState } from '../packs/state';
import type { UserLayerState } from '../userdata/layerList';
import { DEFAULT_GRID, gridPointText, toGridPoint } from '../userdata/gridPosition';
import { MSG_ONLINE_FALLBACK, resolveBasemap } from './basemap';
import { MapView } from './MapView';
import { basemapKey } from './viewRules';
import type { MapClick } from './types';

declare global {
  interface Window {
    /** Outside automation's handle on the map (browser and host tests): the renderer and its view. */
    __ordaviaE2E?: { map: MapView['map']; view: MapView };
  }
}

/** What the map's synchronisation reads and writes of the application state. */
export type MapSyncState = Pick<
  CoreState,
  | 'map'
  | 'settings'
  | 'online'
  | 'dark'
  | 'motion'
  | 'pixelRatio'
  | 'onlineBasemapFailed'
  | 'basemapPicks'
  | 'settleStartup'
  | 'setSelection'
  | 'setTab'
  | 'notify'
> &
  Pick<PackState, 'offlineBasemap' | 'offlineSearched'> &
  Pick<UserLayerState, 'loadUserLayers'>;

/**
 * Creates the map view in `container` and keeps it in step with the state;
 * returns the disposer. An online basemap that cannot be loaded (a network
 * that is up but reaches no map server) gives way to the offline archive
 * when there is one, and the user is told once; online is tried again on the
 * next "online" event or when the user picks a basemap again.
 */
export function startMap(app: MapSyncState, container: HTMLElement): () => void {
  /** The online basemap failed since the last try (kept where the frame can read it). */
  const onlineFailed = app.onlineBasemapFailed;
  /** Bumped by each new try of the online basemap. */
  const tries = signal(0);
  const view = new MapView({
    container,
    pixelRatio: Math.min(2, (typeof window !== 'undefined' && window.devicePixelRatio) || 1),
    reducedMotion: false,
    onClick: (click: MapClick) => {
      view.showPin(click.lngLat, 'select');
      app.setSelection(click);
      app.setTab('info');
    },
    onError: (message: string) => console.warn(`[map] ${message}`),
    describePosition: async (position) => gridPointText(DEFAULT_GRID, await toGridPoint(DEFAULT_GRID, position)),
    onOnlineFailure: () => {
      onlineFailed.value = true;
    },
  });
  app.map.value = view;
  window.__ordaviaE2E = { map: view.map, view };

  const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(() => view.resize()) : null;
  observer?.observe(container);

  const stopMotion = effect(() => {
    const map = app.map.value;
    if (!map) return;
    map.setPixelRatio(app.pixelRatio.value);
    map.setReducedMotion(!app.motion.value);
  });
  let appliedTry = 0;
  let applied = '';
  // The first map is settled once its basemap is drawn and, when layers are
  // stored on the device, their overlays too: what starts next (reference
  // layers, search) would otherwise share the renderer's worker with them.
  let stopSettling = () => {};
  let stopped = false;
  view.onceBasemapIdle(() => {
    void app.loadUserLayers().then(() => {
      if (!stopped) stopSettling = view.onceOverlaysDrawn(() => app.settleStartup());
    });
  });
  const stopBasemap = effect(() => {
    const map = app.map.value;
    if (!map) return;
    const file = app.offlineBasemap.value;
    const setting = String(app.settings.value.basemap);
    const online = app.online.value;
    const failed = onlineFailed.value;
    const mode = resolveBasemap(setting, online, file !== null, failed);
    const dark = app.dark.value;
    const tried = tries.value;
    if (file === null && !app.offlineSearched.value && resolveBasemap(setting, online, true, failed) === 'offline') {
      // The archive still being looked for would decide: draw nothing until it
      // is found or not, rather than a placeholder style and its tiles.
      applied = '';
      map.holdBasemap();
      return;
    }
    // Only a change of what the state asks for is applied (a failure that
    // leaves the choice as it was reloads nothing).
    const wanted = `${basemapKey(mode, dark, file)}#${tried}`;
    if (wanted === applied) return;
    applied = wanted;
    if (tried !== appliedTry) {
      // A new try reloads the online style even where nothing else changed.
      appliedTry = tried;
      map.forgetBasemap();
    }
    map.setBasemap(mode, dark, file);
  });

  // One message per failure once the offline basemap is shown instead. Without
  // an archive the frame says, for as long as it lasts, how to get one.
  let told = false;
  const stopNotice = effect(() => {
    if (!onlineFailed.value || told || !app.offlineSearched.value || !app.offlineBasemap.value) return;
    told = true;
    app.notify(MSG_ONLINE_FALLBACK, 'warn');
  });

  const tryOnlineAgain = () => {
    if (!onlineFailed.peek()) return;
    told = false;
    onlineFailed.value = false;
    tries.value++;
  };
  const picks = app.basemapPicks;
  let seenPicks = picks.peek();
  const stopPicks = effect(() => {
    const n = picks.value;
    if (n === seenPicks) return;
    seenPicks = n;
    tryOnlineAgain();
  });
  window.addEventListener('online', tryOnlineAgain);

  return () => {
    stopped = true;
    stopSettling();
    window.removeEventListener('online', tryOnlineAgain);
    stopPicks();
    stopNotice();
    stopBasemap();
    stopMotion();
    observer?.disconnect();
    if (window.__ordaviaE2E?.map === view.map) delete window.__ordaviaE2E;
    view.destroy();
    if (app.map.peek() === view) app.map.value = null;
  };
}

/**
 * Locates the device through the map view: a failure as a warning toast,
 * success as "Đã định vị (sai số ~N m)."
 */
export function locateUser(app: Pick<CoreState, 'map' | 'notify'>): void {
  const map = app.map.peek();
  if (!map) return;
  map.locate(
    (message) => app.notify(message, 'warn'),
    (_position, accuracy) => app.notify(`Đã định vị (sai số ~${Math.round(accuracy)} m).`, 'ok'),
  );
}
