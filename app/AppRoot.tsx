// The root view: creates the one application state, offers it through
// `AppContext`, draws the frame, and starts the subsystems in order once the
// frame exists: theme and the splash's timer, then packs and user layers,
// then, once the offline archive search has finished, the map view, and once
// the map has drawn its basemap reference data, the gazetteer and the service
// worker. Everything started is stopped on teardown.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { effect, untracked } from '@preact/signals';
import { AppContext } from './context';
import { AppFrame } from './AppFrame';
import { startCore } from './core';
import { Splash } from './Splash';
import { createAppState } from './state';
import type { AppEnv } from './types';
import { startMap } from '../map/mapSync';
import { startRefData } from '../layers/refData';
import { startUserLayers } from '../userdata/startUserLayers';
import { startGazetteer } from '../search/gazetteerState';
import { startPacks, startServiceWorker } from '../packs/state';
import { TermsDialog } from '../panels/TermsDialog';

export const SPLASH_MS = 1700;
/**
 * Longest wait for the first map before the subsystems that can wait start
 * anyway: for a map that cannot settle, long enough that a slow machine's first
 * map (several seconds in software rendering) does not share the processor.
 */
export const STARTUP_GRACE_MS = 12_000;
/** Longest wait for the offline archive search before the map starts anyway (it then holds its basemap). */
export const MAP_START_WAIT_MS = 3_000;

/** The page's own storage and window; storage that cannot be opened counts as none. */
export function pageEnv(): AppEnv {
  let storage: Storage | null = null;
  try {
    storage = window.localStorage;
  } catch {
    storage = null;
  }
  return { storage, window };
}

export function AppRoot({ env }: { env?: AppEnv }) {
  const appEnv = useMemo(() => env ?? pageEnv(), []);
  const app = useMemo(() => createAppState(appEnv), []);
  const mapArea = useRef<HTMLDivElement>(null);
  const [splash, setSplash] = useState(true);

  useLayoutEffect(() => {
    const stopCore = startCore(app, appEnv);
    // The splash goes at once without motion, otherwise after its own animation.
    let timer: number | undefined;
    if (app.motion.peek()) timer = window.setTimeout(() => setSplash(false), SPLASH_MS);
    else setSplash(false);
    return () => {
      window.clearTimeout(timer);
      stopCore();
    };
  }, []);

  useEffect(() => {
    const stops: Array<() => void> = [];
    // User layers do not wait for the first map: their list is small records,
    // and the map draws their overlays once its style has loaded.
    stops.push(startUserLayers(app));
    // The rest starts once the map has drawn its basemap (or after a few seconds),
    // so that the first map does not share the processor with it.
    const settleAnyway = window.setTimeout(() => app.settleStartup(), STARTUP_GRACE_MS);
    let rest = false;
    const stopGate = effect(() => {
      if (rest || !app.startupSettled.value) return;
      rest = true;
      untracked(() => stops.push(startRefData(app), startGazetteer(app), startServiceWorker()));
    });
    return () => {
      window.clearTimeout(settleAnyway);
      stopGate();
      for (const stop of stops.reverse()) stop();
    };
  }, []);

  // The packs start as soon as the frame exists. The map starts once the
  // offline archive search has finished (or after MAP_START_WAIT_MS): setting
  // the renderer up holds the page's thread for a while, and every step of the
  // search would wait behind it. (Declared after the rest so that they stop
  // after it.)
  useLayoutEffect(() => {
    // The packs first: the map waits for the offline archive they look for.
    const stopPacks = startPacks(app);
    let stopMap: (() => void) | null = null;
    const begin = () => {
      if (!stopMap && mapArea.current) stopMap = startMap(app, mapArea.current);
    };
    const waitAtMost = window.setTimeout(begin, MAP_START_WAIT_MS);
    const stopWait = effect(() => {
      if (app.offlineSearched.value) untracked(begin);
    });
    return () => {
      window.clearTimeout(waitAtMost);
      stopWait();
      stopMap?.();
      stopPacks();
    };
  }, []);

  return (
    <AppContext.Provider value={app}>
      <AppFrame mapArea={mapArea} toasts={app.toasts.value} />
      {app.legalOpen.value && <TermsDialog onClose={app.closeLegal} />}
      {splash && <Splash />}
    </AppContext.Provider>
  );
}
