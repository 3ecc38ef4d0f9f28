// The gazetteer in the application state: its status, the client that talks
// to the search worker (none before the first open) and `reloadGazetteer`.
import { signal, type ReadonlySignal } from '@preact/signals';
import { GAZETTEER_PATH, GazetteerClient, type GazetteerStatus, type SearchAnswer } from './client';
import { loadTextCore } from './text';

export type { GazetteerStatus } from './client';

export interface GazetteerState {
  gazetteer: ReadonlySignal<GazetteerStatus>;
  gazetteerClient: ReadonlySignal<GazetteerClient | null>;
  /** Creates the client on the first call, then (re)opens the gazetteer; completes with its next status. */
  reloadGazetteer(): Promise<GazetteerStatus>;
  /**
   * Answers typed text through the search worker (the client is created when needed, the
   * gazetteer is not opened by it): the parse, the parse line and the results; fails with
   * the engine's message.
   */
  searchGazetteer(text: string, limit?: number): Promise<SearchAnswer>;
}

export function createGazetteerState(): GazetteerState {
  const gazetteer = signal<GazetteerStatus>({ state: 'idle' });
  const gazetteerClient = signal<GazetteerClient | null>(null);
  const client = (): GazetteerClient => {
    let current = gazetteerClient.peek();
    if (!current) {
      current = new GazetteerClient((status) => {
        gazetteer.value = status;
      });
      gazetteerClient.value = current;
    }
    return current;
  };
  return {
    gazetteer,
    gazetteerClient,
    reloadGazetteer: () => client().open(GAZETTEER_PATH),
    searchGazetteer: (text, limit = 20) => client().search(text, limit),
  };
}

/** Loads the page's text core in the background; disposes of the client when the application closes. */
export function startGazetteer(app: Pick<GazetteerState, 'gazetteerClient'>): () => void {
  loadTextCore().catch((e: unknown) => console.error('[search] text core failed to load', e));
  return () => {
    app.gazetteerClient.value?.dispose();
  };
}
