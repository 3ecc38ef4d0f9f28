// Placeholder shape; the user-data work replaces this module.
import type { AppState } from '../app/state';
export interface UserLayerState {}
export function createUserLayerState(_app: AppState): UserLayerState { return {}; }
/** Sets up this subsystem's effects; returns their disposer. */
export function startUserLayers(_app: AppState): () => void { return () => {}; }
