// The application's shared value types: settings, layer states, tabs, toasts
// and the environment the state is created in. A leaf: it imports nothing,
// so every state module may use these without depending on another.
import type { Signal } from '@preact/signals';

export type ThemeSetting = 'dark' | 'light' | 'system';
export type BasemapSetting = 'auto' | 'vector' | 'osm' | 'offline';
export type PowerSetting = 'auto' | 'on' | 'off';

export interface Settings {
  theme: ThemeSetting | string;
  basemap: BasemapSetting | string;
  power: PowerSetting | string;
  motion: boolean;
  onlineFallback: boolean;
  acceptedTerms: string | null;
  [extra: string]: unknown;
}

export interface LayerState {
  visible: boolean;
  opacity: number;
}

export type TabId = 'search' | 'layers' | 'info' | 'import' | 'offline' | 'sources' | 'settings';
export type ToastKind = 'info' | 'ok' | 'warn' | 'error';
export interface Toast {
  id: number;
  text: string;
  kind: ToastKind;
}

/** Shows a short message to the user. */
export type Notify = (text: string, kind?: ToastKind) => void;

/** What the platform reports; kept current by `startCore`, written only there (and by tests). */
export interface PlatformSignals {
  online: Signal<boolean>;
  reducedMotion: Signal<boolean>;
  darkScheme: Signal<boolean>;
  /** Last battery level read (0 to 1); null while never read. */
  batteryLevel: Signal<number | null>;
  charging: Signal<boolean>;
  devicePixelRatio: Signal<number>;
}

export interface AppEnv {
  /** Persistent key-value storage (localStorage in the page). */
  storage: Storage | null;
  /** The page's window, or null where there is none (unit tests). */
  window: Window | null;
}
