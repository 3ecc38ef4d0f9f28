// The one application state. Each subsystem owns a module that creates its
// model (`createXState(deps)`) from the few signals and operations it uses,
// and, where it must follow other state, a `startX(...)` that sets up its
// effects and returns a disposer. `createAppState` composes the models into
// the single object that views read through `useApp()`: a model is created
// only once what it is given exists, so the order below is the one the types
// allow.
import { createCoreState, type CoreState } from './core';
import type { AppEnv } from './types';
import { createRefDataState, type RefDataState } from '../layers/refData';
import { createUserLayerState, type UserLayerState } from '../userdata/layerList';
import { createGazetteerState, type GazetteerState } from '../search/gazetteerState';
import { createPackState, type PackState } from '../packs/state';

export type { AppEnv } from './types';

export type AppState = CoreState & RefDataState & UserLayerState & GazetteerState & PackState;

export function createAppState(env: AppEnv): AppState {
  const core = createCoreState(env);
  const refData = createRefDataState();
  const userLayers = createUserLayerState({ notify: core.notify, setLayer: core.setLayer });
  const gazetteer = createGazetteerState();
  const packs = createPackState({ notify: core.notify, reloadGazetteer: gazetteer.reloadGazetteer });
  return { ...core, ...refData, ...userLayers, ...gazetteer, ...packs };
}
