// The one application state. Each subsystem owns a module that creates its
// signals and operations (`createXState(app)`) and, where it must follow other
// state, a `startX(app)` that sets up its effects and returns a disposer.
// `createAppState` composes them into the single object that views read
// through `useApp()`. Factories may keep `app` but must only read from it
// lazily (inside operations and effects): members are added in order.
import type { CoreState } from './core';
import { createCoreState } from './core';
import type { RefDataState } from '../layers/refData';
import { createRefDataState } from '../layers/refData';
import type { UserLayerState } from '../userdata/store';
import { createUserLayerState } from '../userdata/store';
import type { GazetteerState } from '../search/gazetteerState';
import { createGazetteerState } from '../search/gazetteerState';
import type { PackState } from '../packs/state';
import { createPackState } from '../packs/state';

export type AppState = CoreState & RefDataState & UserLayerState & GazetteerState & PackState;

export interface AppEnv {
  /** Persistent key-value storage (localStorage in the page). */
  storage: Storage | null;
  /** The page's window, or null where there is none (unit tests). */
  window: Window | null;
}

export function createAppState(env: AppEnv): AppState {
  const app = {} as AppState;
  Object.assign(app, createCoreState(app, env));
  Object.assign(app, createRefDataState(app));
  Object.assign(app, createUserLayerState(app));
  Object.assign(app, createGazetteerState(app));
  Object.assign(app, createPackState(app));
  return app;
}
