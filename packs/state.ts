// The packs' part of the application state: the pack manifest, the offline
// basemap archive and its search, the web edition's service worker and its
// install prompt.
import { signal, type ReadonlySignal, type Signal } from '@preact/signals';
import type { AppState } from '../app/state';
import { isDesktopHost } from '../app/desktop';
import {
  BASEMAP_PACK_PATH,
  USER_BASEMAP_PATH,
  isPmtilesV3,
  loadPackManifest,
  readCachedFile,
  type PackManifest,
} from './store';

/** The platform's install announcement (not yet in the DOM typings). */
interface InstallPromptEvent extends Event {
  prompt(): Promise<unknown>;
}

export interface PackState {
  /** The pack manifest; null while loading or when reading failed. */
  manifest: ReadonlySignal<PackManifest | null>;
  /** The PMTiles archive the offline basemap reads, or null. */
  offlineBasemap: ReadonlySignal<ArrayBuffer | null>;
  /** True once a search for the offline basemap has finished (whatever it found). */
  offlineSearched: ReadonlySignal<boolean>;
  /** Searches for the offline basemap again: user file, installed pack, then (desktop host) the bundle. */
  refreshOffline(): Promise<void>;
  /** True while the web edition holds an install announcement. */
  installAvailable: ReadonlySignal<boolean>;
  /** Shows the platform's install prompt and forgets the held announcement. */
  promptInstall(): Promise<void>;
}

interface PackInternals {
  manifest: Signal<PackManifest | null>;
  installAvailable: Signal<boolean>;
  held: InstallPromptEvent | null;
}

const looksLikeArchive = (b: ArrayBuffer | null): b is ArrayBuffer =>
  !!b && b.byteLength >= 8 && isPmtilesV3(new Uint8Array(b, 0, 8));

/** The offline basemap archive, searched in order; any failure in a step counts as nothing. */
export async function findOfflineBasemap(root = '/'): Promise<ArrayBuffer | null> {
  for (const path of [USER_BASEMAP_PATH, BASEMAP_PACK_PATH]) {
    const found = await readCachedFile(path, root);
    if (looksLikeArchive(found)) return found;
  }
  if (isDesktopHost()) {
    try {
      const res = await fetch(root + BASEMAP_PACK_PATH);
      // The host answers an unknown path with the entry page, so check the header.
      if (res.ok) {
        const body = await res.arrayBuffer();
        if (looksLikeArchive(body)) return body;
      }
    } catch {
      /* nothing found */
    }
  }
  return null;
}

const INTERNALS = Symbol('packs');
const internalsOf = (app: PackState) => (app as unknown as { [INTERNALS]: PackInternals })[INTERNALS];

export function createPackState(_app: AppState): PackState {
  const internals: PackInternals = {
    manifest: signal<PackManifest | null>(null),
    installAvailable: signal(false),
    held: null,
  };
  const offlineBasemap = signal<ArrayBuffer | null>(null);
  const offlineSearched = signal(false);
  const state: PackState & { [INTERNALS]: PackInternals } = {
    [INTERNALS]: internals,
    manifest: internals.manifest,
    offlineBasemap,
    offlineSearched,
    installAvailable: internals.installAvailable,
    async refreshOffline() {
      // Later searches may overtake earlier ones: the last to finish decides.
      offlineBasemap.value = await findOfflineBasemap().catch(() => null);
      offlineSearched.value = true;
    },
    async promptInstall() {
      const held = internals.held;
      if (!held) return;
      internals.held = null;
      internals.installAvailable.value = false;
      try {
        await held.prompt();
      } catch {
        /* the platform refused to show it */
      }
    },
  };
  return state;
}

/**
 * Starts the packs' loads (offline basemap search, manifest) and, in the web
 * edition only, the service worker registration after the page's load event
 * and the holding of the install announcement. Returns the disposer.
 */
export function startPacks(app: AppState): () => void {
  const internals = internalsOf(app);
  const cleanups: (() => void)[] = [];
  let alive = true;

  void app.refreshOffline();
  loadPackManifest().then(
    (m) => { if (alive) internals.manifest.value = m; },
    () => { /* no manifest; the offline panel says so */ },
  );

  const win = typeof window === 'undefined' ? null : window;
  if (win && !isDesktopHost()) {
    const onPrompt = (e: Event) => {
      e.preventDefault();
      internals.held = e as InstallPromptEvent;
      internals.installAvailable.value = true;
    };
    const onInstalled = () => {
      internals.held = null;
      internals.installAvailable.value = false;
    };
    win.addEventListener('beforeinstallprompt', onPrompt);
    win.addEventListener('appinstalled', onInstalled);
    cleanups.push(() => {
      win.removeEventListener('beforeinstallprompt', onPrompt);
      win.removeEventListener('appinstalled', onInstalled);
    });

    if ('serviceWorker' in navigator) {
      const register = () => {
        navigator.serviceWorker.register('/sw.js').catch((err: unknown) => {
          console.warn('SW:', err);
        });
      };
      if (document.readyState === 'complete') register();
      else {
        win.addEventListener('load', register, { once: true });
        cleanups.push(() => win.removeEventListener('load', register));
      }
    }
  }

  return () => {
    alive = false;
    for (const c of cleanups) c();
  };
}
