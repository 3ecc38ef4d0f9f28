// Core application state: settings, layer states, derived flags, tabs,
// selection, toasts, the map view slot and the terms dialog.
// (Placeholder shape: the frame work fills in the implementation.)
import { signal, type ReadonlySignal, type Signal } from '@preact/signals';
import type { AppEnv, AppState } from './state';
import type { MapView, MapClick } from '../map/MapView';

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

export interface CoreState {
  settings: ReadonlySignal<Settings>;
  updateSettings(changes: Partial<Settings>): void;
  online: ReadonlySignal<boolean>;
  saving: ReadonlySignal<boolean>;
  battery: ReadonlySignal<number | null>;
  motion: ReadonlySignal<boolean>;
  dark: ReadonlySignal<boolean>;
  /** Pixel ratio the map should draw at (1 while saving, else device ratio capped at 2). */
  pixelRatio: ReadonlySignal<number>;
  map: Signal<MapView | null>;
  tab: ReadonlySignal<TabId>;
  setTab(id: TabId): void;
  layerState: ReadonlySignal<Record<string, LayerState>>;
  setLayer(id: string, changes: Partial<LayerState>): void;
  selection: ReadonlySignal<MapClick | null>;
  setSelection(click: MapClick | null): void;
  toasts: ReadonlySignal<Toast[]>;
  notify(text: string, kind?: ToastKind): void;
  legalOpen: ReadonlySignal<boolean>;
  openLegal(): void;
  closeLegal(): void;
}

export function createCoreState(_app: AppState, _env: AppEnv): CoreState {
  throw new Error('not built yet');
}

export const _unused = signal;
