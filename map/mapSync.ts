// The root's part of the map: creates the one map view in the map area and
// keeps it in step with the application state (pixel ratio, motion, basemap),
// turns clicks into the selection, and exposes the renderer to automation.
import { effect, type ReadonlySignal } from '@preact/signals';
import type { AppState } from '../app/state';
import { resolveBasemap } from './basemap';
import { MapView } from './MapView';
import type { MapClick } from './types';

declare global {
  interface Window {
    /** Outside automation's handle on the map (browser and host tests): the renderer and its view. */
    __ordaviaE2E?: { map: MapView['map']; view: MapView };
  }
}

/** The offline archive signal, read defensively (the packs module owns it). */
function offlineBasemapOf(app: AppState): ArrayBuffer | null {
  const sig = (app as Partial<Pick<AppState, 'offlineBasemap'>>).offlineBasemap as
    | ReadonlySignal<ArrayBuffer | null>
    | undefined;
  return sig?.value ?? null;
}

/** Creates the map view in `container` and keeps it in step with the state; returns the disposer. */
export function startMap(app: AppState, container: HTMLElement): () => void {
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
  const stopBasemap = effect(() => {
    const map = app.map.value;
    if (!map) return;
    const file = offlineBasemapOf(app);
    const mode = resolveBasemap(String(app.settings.value.basemap), app.online.value, file !== null);
    map.setBasemap(mode, app.dark.value, file);
  });

  return () => {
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
export function locateUser(app: AppState): void {
  const map = app.map.peek();
  if (!map) return;
  map.locate(
    (message) => app.notify(message, 'warn'),
    (_position, accuracy) => app.notify(`Đã định vị (sai số ~${Math.round(accuracy)} m).`, 'ok'),
  );
}
