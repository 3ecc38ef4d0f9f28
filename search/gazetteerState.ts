// The gazetteer in the application state: its status, the client that talks
// to the search worker (none before the first open) and `reloadGazetteer`.
import { signal, type ReadonlySignal } from '@preact/signals';
import type { AppState } from '../app/state';
import { GAZETTEER_PATH, GazetteerClient, type GazetteerStatus } from './client';
import { loadTextCore } from './text';

export type { GazetteerStatus } from './client';

export interface GazetteerState {
  gazetteer: ReadonlySignal<GazetteerStatus>;
  gazetteerClient: ReadonlySignal<GazetteerClient | null>;
  /** Creates the client on the first call, then (re)opens the gazetteer; completes with its next status. */
  reloadGazetteer(): Promise<GazetteerStatus>;
}

export function createGazetteerState(_app: AppState): GazetteerState {
  const gazetteer = signal<GazetteerStatus>({ state: 'idle' });
  const gazetteerClient = signal<GazetteerClient | null>(null);
  return {
    gazetteer,
    gazetteerClient,
    reloadGazetteer() {
      let client = gazetteerClient.value;
      if (!client) {
        client = new GazetteerClient((status) => {
          gazetteer.value = status;
        });
        gazetteerClient.value = client;
      }
      return client.open(GAZETTEER_PATH);
    },
  };
}

/** Loads the page's text core in the background; disposes of the client when the application closes. */
export function startGazetteer(app: AppState): () => void {
  loadTextCore().catch((e: unknown) => console.error('[search] text core failed to load', e));
  return () => {
    app.gazetteerClient.value?.dispose();
  };
}
