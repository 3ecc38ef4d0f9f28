// Placeholder shape; the search work replaces this module.
import type { AppState } from '../app/state';
export interface GazetteerState {}
export function createGazetteerState(_app: AppState): GazetteerState { return {}; }
/** Sets up this subsystem's effects; returns their disposer. */
export function startGazetteer(_app: AppState): () => void { return () => {}; }
