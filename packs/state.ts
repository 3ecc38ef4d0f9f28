// Placeholder shape; the packs work replaces this module.
import type { AppState } from '../app/state';
export interface PackState {}
export function createPackState(_app: AppState): PackState { return {}; }
/** Sets up this subsystem's effects; returns their disposer. */
export function startPacks(_app: AppState): () => void { return () => {}; }
