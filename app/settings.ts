// Reading, merging and writing the persisted settings and layer states.
// Pure functions of their inputs; the state module wires them to storage.
import type { LayerState, Settings } from './types';

export const SETTINGS_KEY = 'ordavia.settings';
export const LAYERS_KEY = 'ordavia.layers';

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  theme: 'dark',
  basemap: 'auto',
  power: 'auto',
  motion: true,
  onlineFallback: true,
  acceptedTerms: null,
});

/** Layer state of an id that has no entry: user layers show, catalog layers hide. */
export function missingLayerState(id: string): LayerState {
  return { visible: id.startsWith('user-'), opacity: 1 };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function parseObject(text: string | null): Record<string, unknown> | null {
  if (text === null || text === '') return {};
  try {
    const value: unknown = JSON.parse(text);
    return isRecord(value) ? value : null;
  } catch {
    return null;
  }
}

/**
 * Settings from the stored text: its members laid over the defaults (stored
 * members win, unknown members kept); absent, empty, unreadable or non-object
 * text gives the defaults. Values are not validated.
 */
export function readSettings(text: string | null): Settings {
  const stored = parseObject(text);
  return { ...DEFAULT_SETTINGS, ...(stored ?? {}) } as Settings;
}

/** The settings with `changes` laid over them. */
export function mergeSettings(current: Settings, changes: Partial<Settings>): Settings {
  return { ...current, ...changes } as Settings;
}

/**
 * Layer states from the stored text laid over `defaults` id by id; a stored
 * entry replaces the default entry of its id whole. Unreadable or non-object
 * text gives the defaults; entries that are not objects are skipped.
 */
export function readLayerStates(
  text: string | null,
  defaults: Readonly<Record<string, LayerState>>,
): Record<string, LayerState> {
  const result: Record<string, LayerState> = {};
  for (const [id, entry] of Object.entries(defaults)) result[id] = { ...entry };
  const stored = parseObject(text);
  if (!stored) return result;
  for (const [id, entry] of Object.entries(stored)) {
    if (isRecord(entry)) result[id] = entry as unknown as LayerState;
  }
  return result;
}

/** All layer states with `changes` laid over the entry of `id` (or its missing-entry state). */
export function mergeLayerState(
  states: Readonly<Record<string, LayerState>>,
  id: string,
  changes: Partial<LayerState>,
): Record<string, LayerState> {
  const base = states[id] ?? missingLayerState(id);
  return { ...states, [id]: { ...base, ...changes } };
}

/** Reads a key; any failure (no storage, access refused) reads as absent. */
export function readStored(storage: Storage | null, key: string): string | null {
  try {
    return storage ? storage.getItem(key) : null;
  } catch {
    return null;
  }
}

/** Writes a key as JSON; a failed write is ignored (the value holds in memory). */
export function writeStored(storage: Storage | null, key: string, value: unknown): void {
  try {
    storage?.setItem(key, JSON.stringify(value));
  } catch {
    /* storage full or refused: keep the in-memory value for this run */
  }
}
