// Core application state: settings, layer states, derived flags, tabs,
// selection, toasts, the map view slot and the terms dialog.
import { computed, effect, signal, type ReadonlySignal, type Signal } from '@preact/signals';
import type { AppEnv, LayerState, Notify, PlatformSignals, Settings, TabId, Toast } from './types';
import type { MapView, MapClick } from '../map/MapView';
import { DEFAULT_LAYER_STATES } from '../layers/defaultLayerStates';
import {
  LAYERS_KEY,
  SETTINGS_KEY,
  mergeLayerState,
  mergeSettings,
  readLayerStates,
  readSettings,
  readStored,
  writeStored,
} from './settings';
import { deriveFlags, pixelRatioFor, pushToast, toastLifetime } from './flags';

export type {
  AppEnv,
  BasemapSetting,
  LayerState,
  PlatformSignals,
  PowerSetting,
  Settings,
  TabId,
  ThemeSetting,
  Toast,
  ToastKind,
} from './types';

export interface CoreState {
  settings: ReadonlySignal<Settings>;
  updateSettings(changes: Partial<Settings>): void;
  /** Counts the changes that named a basemap, also the one already in force (a new try of it). */
  basemapPicks: ReadonlySignal<number>;
  online: ReadonlySignal<boolean>;
  saving: ReadonlySignal<boolean>;
  battery: ReadonlySignal<number | null>;
  motion: ReadonlySignal<boolean>;
  dark: ReadonlySignal<boolean>;
  /** Pixel ratio the map should draw at (1 while saving, else device ratio capped at 2). */
  pixelRatio: ReadonlySignal<number>;
  map: Signal<MapView | null>;
  /**
   * True while the online basemap in force could not be loaded (a network that
   * reaches no map server); written by the map's sync, cleared on each new try.
   */
  onlineBasemapFailed: Signal<boolean>;
  /**
   * True once the map has first drawn its basemap, or a few seconds after start:
   * start-up work that can wait (reference overlays, user layers, search) waits
   * for it, so that it does not compete with the first map for the processor.
   */
  startupSettled: ReadonlySignal<boolean>;
  settleStartup(): void;
  tab: ReadonlySignal<TabId>;
  setTab(id: TabId): void;
  layerState: ReadonlySignal<Record<string, LayerState>>;
  setLayer(id: string, changes: Partial<LayerState>): void;
  selection: ReadonlySignal<MapClick | null>;
  setSelection(click: MapClick | null): void;
  toasts: ReadonlySignal<Toast[]>;
  notify: Notify;
  legalOpen: ReadonlySignal<boolean>;
  openLegal(): void;
  closeLegal(): void;
  /** The platform inputs behind `online` and the derived flags. */
  platform: PlatformSignals;
}

function mediaMatches(win: Window | null, query: string): boolean {
  try {
    return win?.matchMedia?.(query).matches ?? false;
  } catch {
    return false;
  }
}

export const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';
export const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';

export function createCoreState(env: AppEnv): CoreState {
  const win = env.window;
  const settings = signal(readSettings(readStored(env.storage, SETTINGS_KEY)));
  const layerState = signal(readLayerStates(readStored(env.storage, LAYERS_KEY), DEFAULT_LAYER_STATES));
  const platform: PlatformSignals = {
    online: signal(win ? win.navigator.onLine !== false : true),
    reducedMotion: signal(mediaMatches(win, REDUCED_MOTION_QUERY)),
    darkScheme: signal(mediaMatches(win, DARK_SCHEME_QUERY)),
    batteryLevel: signal(null),
    charging: signal(false),
    devicePixelRatio: signal(win?.devicePixelRatio ?? 1),
  };
  const flags = computed(() =>
    deriveFlags(settings.value, {
      reducedMotion: platform.reducedMotion.value,
      darkScheme: platform.darkScheme.value,
      batteryLevel: platform.batteryLevel.value,
      charging: platform.charging.value,
    }),
  );
  const saving = computed(() => flags.value.saving);
  const tab = signal<TabId>('search');
  const selection = signal<MapClick | null>(null);
  const toasts = signal<Toast[]>([]);
  const legalOpen = signal(false);
  const basemapPicks = signal(0);
  const startupSettled = signal(false);
  const setTimer = (fn: () => void, ms: number) => (win ?? globalThis).setTimeout(fn, ms);

  return {
    settings,
    updateSettings(changes) {
      settings.value = mergeSettings(settings.value, changes);
      writeStored(env.storage, SETTINGS_KEY, settings.value);
      if ('basemap' in changes) basemapPicks.value++;
    },
    basemapPicks,
    online: platform.online,
    saving,
    battery: computed(() => flags.value.battery),
    motion: computed(() => flags.value.motion),
    dark: computed(() => flags.value.dark),
    pixelRatio: computed(() => pixelRatioFor(saving.value, platform.devicePixelRatio.value)),
    map: signal<MapView | null>(null),
    onlineBasemapFailed: signal(false),
    startupSettled,
    settleStartup() {
      if (startupSettled.peek()) return;
      // When the first map was settled, on the page's timeline (developer tools, benchmarks).
      globalThis.performance?.mark?.('ordavia:settled');
      startupSettled.value = true;
    },
    tab,
    setTab(id) {
      tab.value = id;
    },
    layerState,
    setLayer(id, changes) {
      layerState.value = mergeLayerState(layerState.value, id, changes);
      writeStored(env.storage, LAYERS_KEY, layerState.value);
    },
    selection,
    setSelection(click) {
      selection.value = click;
    },
    toasts,
    notify(text, kind = 'info') {
      const toast: Toast = { id: Date.now() + Math.random(), text, kind };
      toasts.value = pushToast(toasts.value, toast);
      setTimer(() => {
        toasts.value = toasts.value.filter((t) => t.id !== toast.id);
      }, toastLifetime(kind));
    },
    legalOpen,
    openLegal() {
      legalOpen.value = true;
    },
    closeLegal() {
      legalOpen.value = false;
    },
    platform,
  };
}

interface BatteryManagerLike extends EventTarget {
  level: number;
  charging: boolean;
}

/**
 * Follows the platform (network, media queries, battery while power is "auto",
 * pixel ratio) and applies the theme to the page. Returns the disposer.
 */
export function startCore(app: CoreState, env: AppEnv): () => void {
  const win = env.window;
  if (!win) return () => {};
  const { platform } = app;
  const disposers: Array<() => void> = [];
  const listen = (target: EventTarget, type: string, fn: (event: Event) => void) => {
    target.addEventListener(type, fn);
    disposers.push(() => target.removeEventListener(type, fn));
  };

  // A file dropped where nothing takes it would make a browser replace the
  // application with the file: such drags are refused everywhere but drop zones
  // (which take the event first and cancel it themselves).
  const refuseStrayFiles = (event: Event) => {
    const drag = event as DragEvent;
    if (drag.defaultPrevented || !drag.dataTransfer?.types.includes('Files')) return;
    drag.preventDefault();
    drag.dataTransfer.dropEffect = 'none';
  };
  listen(win, 'dragover', refuseStrayFiles);
  listen(win, 'drop', refuseStrayFiles);
  listen(win, 'online', () => (platform.online.value = true));
  listen(win, 'offline', () => (platform.online.value = false));
  listen(win, 'resize', () => (platform.devicePixelRatio.value = win.devicePixelRatio || 1));
  const followQuery = (query: string, target: Signal<boolean>) => {
    if (typeof win.matchMedia !== 'function') return;
    const list = win.matchMedia(query);
    target.value = list.matches;
    const onChange = () => (target.value = list.matches);
    if (typeof list.addEventListener === 'function') {
      list.addEventListener('change', onChange);
      disposers.push(() => list.removeEventListener('change', onChange));
    }
  };
  followQuery(REDUCED_MOTION_QUERY, platform.reducedMotion);
  followQuery(DARK_SCHEME_QUERY, platform.darkScheme);

  // Battery status: read once and followed, only while power is "auto".
  const nav = win.navigator as Navigator & { getBattery?: () => Promise<BatteryManagerLike> };
  let batteryPromise: Promise<BatteryManagerLike | null> | null = null;
  const readBattery = (b: BatteryManagerLike) => {
    if (typeof b.level === 'number' && Number.isFinite(b.level)) platform.batteryLevel.value = b.level;
    platform.charging.value = b.charging === true;
  };
  const auto = computed(() => app.settings.value.power === 'auto');
  disposers.push(
    effect(() => {
      if (!auto.value || typeof nav.getBattery !== 'function') return;
      batteryPromise ??= nav.getBattery.call(nav).catch(() => null);
      let active = true;
      let unfollow = () => {};
      void batteryPromise.then((battery) => {
        if (!battery || !active) return;
        readBattery(battery);
        const onChange = () => readBattery(battery);
        battery.addEventListener('levelchange', onChange);
        battery.addEventListener('chargingchange', onChange);
        unfollow = () => {
          battery.removeEventListener('levelchange', onChange);
          battery.removeEventListener('chargingchange', onChange);
        };
      });
      return () => {
        active = false;
        unfollow();
      };
    }),
  );

  // Theme application.
  const doc = win.document;
  disposers.push(
    effect(() => {
      const dark = app.dark.value;
      const root = doc.documentElement;
      root.setAttribute('data-theme', dark ? 'dark' : 'light');
      root.classList.toggle('motion-off', !app.motion.value);
      root.classList.toggle('power-saving', app.saving.value);
      let meta = doc.querySelector<HTMLMetaElement>('meta[name="theme-color"]');
      if (!meta) {
        meta = doc.createElement('meta');
        meta.name = 'theme-color';
        doc.head.appendChild(meta);
      }
      meta.content = dark ? '#0b1220' : '#f4f1ea';
    }),
  );

  return () => {
    for (const dispose of disposers.reverse()) dispose();
  };
}
