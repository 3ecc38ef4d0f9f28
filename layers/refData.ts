// Placeholder shape; the layers work replaces this module.
import type { AppState } from '../app/state';
export interface RefDataState {}
export function createRefDataState(_app: AppState): RefDataState { return {}; }
/** Sets up this subsystem's effects; returns their disposer. */
export function startRefData(_app: AppState): () => void { return () => {}; }
