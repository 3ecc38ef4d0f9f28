// The packs' part of the application state: the pack manifest, the installed
// packs and their downloads (progress and stop), the offline basemap archive
// and its search, the user's own archive, the storage in use, and the web
// edition's service worker and its install prompt. Downloads belong to this
// state, not to the offline tab: they go on, and can be stopped, whatever the
// tab on screen.
import { batch, effect, signal, type ReadonlySignal } from '@preact/signals';
import type { CoreState } from '../app/core';
import type { Notify } from '../app/types';
import { isDesktopHost } from '../app/desktop';
import {
  BASEMAP_STORE_TEXTS,
  INSTALLED_LIST_DAMAGED,
  damagedPackText,
  failureMessage,
  packInstallTexts,
  packRemoveTexts,
  type FailureTexts,
} from '../app/failure';
import {
  BASEMAP_PACK_PATH,
  USER_BASEMAP_PATH,
  cachedFileSize,
  damagedPacks,
  installPack,
  installedListDamaged,
  isPmtilesV3,
  loadPackManifest,
  packState,
  readCachedFile,
  readInstalledPacks,
  removePack,
  removeUserBasemap,
  storageStatus,
  storeUserBasemap,
  type InstalledPack,
  type Pack,
  type PackManifest,
  type StorageStatus,
} from './store';

/** The platform's install announcement (not yet in the DOM typings). */
export interface InstallPromptEvent extends Event {
  prompt(): Promise<unknown>;
}

export interface PackState {
  /** The pack manifest; null while loading or when reading failed. */
  manifest: ReadonlySignal<PackManifest | null>;
  /** Reads the pack manifest; a failure leaves the one held (the offline tab says when there is none). */
  loadManifest(): Promise<void>;
  /**
   * Tells the user of stored pack data that cannot be read: an installed list
   * that is not a list, and installed packs whose files are missing or not as
   * the manifest lists them (they can then be removed in the offline tab).
   */
  checkStoredPacks(): Promise<void>;
  /** The installed packs as last read. */
  installedPacks: ReadonlySignal<readonly InstalledPack[]>;
  /** Size of the user's own basemap archive; null when there is none. */
  userBasemapSize: ReadonlySignal<number | null>;
  /** The browser's storage use as last read; null before the first read. */
  packStorage: ReadonlySignal<StorageStatus | null>;
  /** Reads the installed packs, the user's archive size and the storage use again. */
  refreshPackStorage(): Promise<void>;
  /** Fraction done (0 to 1) of each running download, by pack id. */
  packProgress: ReadonlySignal<Readonly<Record<string, number>>>;
  /**
   * Downloads and installs one pack, showing progress; the user is told when
   * it is stored or why it failed (nothing when stopped). One download per
   * pack at a time: a second call while it runs does nothing.
   */
  downloadPack(pack: Pack): Promise<void>;
  /** Downloads, one after another, every pack of the manifest not installed in its version. */
  downloadAllPacks(): Promise<void>;
  /** Stops the running download of this pack, if any; what it fetched is dropped. */
  stopPackDownload(packId: string): void;
  /** Removes an installed pack; the user is told how it went. */
  deletePack(pack: Pack): Promise<void>;
  /** Keeps `file` as the user's own basemap archive when it is one; the user is told how it went. */
  openUserBasemap(file: Blob): Promise<void>;
  /** Removes the user's own basemap archive; on failure it stays and the user is told. */
  deleteUserBasemap(): Promise<void>;
  /** The PMTiles archive the offline basemap reads, or null. */
  offlineBasemap: ReadonlySignal<ArrayBuffer | null>;
  /** True once a search for the offline basemap has finished (whatever it found). */
  offlineSearched: ReadonlySignal<boolean>;
  /** Searches for the offline basemap again: user file, installed pack, then (desktop host) the bundle. */
  refreshOffline(): Promise<void>;
  /** True while the web edition holds an install announcement. */
  installAvailable: ReadonlySignal<boolean>;
  /** Holds the platform's install announcement until the user asks to install; null forgets it. */
  holdInstallPrompt(event: InstallPromptEvent | null): void;
  /** Shows the platform's install prompt and forgets the held announcement. */
  promptInstall(): Promise<void>;
}

/** What the packs use of the rest of the state. */
export interface PackDeps {
  notify: Notify;
  /** Opens the gazetteer again (after its pack was installed). */
  reloadGazetteer(): Promise<unknown>;
}

const looksLikeArchive = (b: ArrayBuffer | null): b is ArrayBuffer =>
  !!b && b.byteLength >= 8 && isPmtilesV3(new Uint8Array(b, 0, 8));

/** The archive bundled with the desktop host, or null (elsewhere, or not there). */
async function bundledBasemap(root: string): Promise<ArrayBuffer | null> {
  if (!isDesktopHost()) return null;
  try {
    const res = await fetch(root + BASEMAP_PACK_PATH);
    // The host answers an unknown path with the entry page, so check the header.
    if (!res.ok) return null;
    const body = await res.arrayBuffer();
    return looksLikeArchive(body) ? body : null;
  } catch {
    return null;
  }
}

/**
 * The offline basemap archive: the user's own, else the installed pack, else
 * the host's bundled one; any failure in a step counts as nothing. All three
 * are looked up at once: at start-up the page's thread is busy setting up the
 * renderer, and each step of a look-up done one after another waits for it.
 */
export async function findOfflineBasemap(root = '/'): Promise<ArrayBuffer | null> {
  const [user, pack, bundled] = await Promise.all([
    readCachedFile(USER_BASEMAP_PATH, root),
    readCachedFile(BASEMAP_PACK_PATH, root),
    bundledBasemap(root),
  ]);
  return [user, pack].find(looksLikeArchive) ?? bundled;
}

let earlySearch: Promise<ArrayBuffer | null> | null = null;

/**
 * Starts the offline basemap search at once, before the page has drawn
 * anything, so that the archive is read while the page and the renderer set
 * themselves up. The first `refreshOffline` takes this search over.
 */
export function searchOfflineBasemapEarly(): void {
  earlySearch ??= findOfflineBasemap().catch(() => null);
}

/** The sentence shown for a failure; the platform's own text goes to the console. */
function failureText(texts: FailureTexts, err: unknown): string {
  console.warn('[packs]', err);
  return failureMessage(texts, err);
}

export function createPackState({ notify, reloadGazetteer }: PackDeps): PackState {
  const manifest = signal<PackManifest | null>(null);
  const installedPacks = signal<readonly InstalledPack[]>(readInstalledPacks());
  const userBasemapSize = signal<number | null>(null);
  const packStorage = signal<StorageStatus | null>(null);
  const packProgress = signal<Readonly<Record<string, number>>>({});
  const offlineBasemap = signal<ArrayBuffer | null>(null);
  const offlineSearched = signal(false);
  const installAvailable = signal(false);
  let heldPrompt: InstallPromptEvent | null = null;
  const running = new Map<string, AbortController>();

  const setFraction = (id: string, fraction: number | null) => {
    const next = { ...packProgress.peek() };
    if (fraction === null) delete next[id];
    else next[id] = fraction;
    packProgress.value = next;
  };

  async function refreshPackStorage(): Promise<void> {
    const [status, size] = await Promise.all([storageStatus(), cachedFileSize(USER_BASEMAP_PATH).catch(() => null)]);
    batch(() => {
      installedPacks.value = readInstalledPacks();
      packStorage.value = status;
      userBasemapSize.value = size;
    });
  }

  async function refreshOffline(): Promise<void> {
    // Later searches may overtake earlier ones: the last to finish decides.
    const early = earlySearch;
    earlySearch = null;
    const found = await (early ?? findOfflineBasemap().catch(() => null));
    // Start-up milestones are marked for the benchmarks (user timing, no cost).
    performance.mark('ordavia:archive');
    offlineBasemap.value = found;
    offlineSearched.value = true;
  }

  async function downloadPack(pack: Pack): Promise<void> {
    if (running.has(pack.id)) return;
    const handle = new AbortController();
    running.set(pack.id, handle);
    setFraction(pack.id, 0);
    try {
      await installPack(pack, (done, total) => setFraction(pack.id, total > 0 ? done / total : 0), handle.signal);
      notify(`Đã lưu “${pack.title}” trên thiết bị.`, 'ok');
      // The search client reopens the database, now from the pack cache.
      if (pack.id === 'gazetteer') void reloadGazetteer().catch(() => {});
      await refreshOffline();
    } catch (err) {
      // Stopped by the user: nothing to say. Any other stop is a failure.
      if (!handle.signal.aborted) notify(failureText(packInstallTexts(pack.title), err), 'error');
    } finally {
      running.delete(pack.id);
      setFraction(pack.id, null);
      await refreshPackStorage();
    }
  }

  return {
    manifest,
    async loadManifest() {
      try {
        manifest.value = await loadPackManifest();
      } catch {
        /* no manifest; the offline tab says so */
      }
    },
    async checkStoredPacks() {
      if (installedListDamaged()) notify(INSTALLED_LIST_DAMAGED, 'error');
      const packs = manifest.peek()?.packs ?? [];
      for (const pack of await damagedPacks(packs, readInstalledPacks()).catch(() => [])) notify(damagedPackText(pack.title), 'error');
    },
    installedPacks,
    userBasemapSize,
    packStorage,
    refreshPackStorage,
    packProgress,
    downloadPack,
    async downloadAllPacks() {
      for (const pack of manifest.peek()?.packs ?? []) {
        if (packState(pack, readInstalledPacks()) === 'installed') continue;
        await downloadPack(pack);
      }
    },
    stopPackDownload(packId) {
      running.get(packId)?.abort();
    },
    async deletePack(pack) {
      try {
        await removePack(pack, pack.files);
        await Promise.all([refreshOffline(), refreshPackStorage()]);
      } catch (err) {
        notify(failureText(packRemoveTexts(pack.title), err), 'error');
        return;
      }
      notify('Đã xóa gói.', 'ok');
    },
    async openUserBasemap(file) {
      try {
        await storeUserBasemap(file);
        await Promise.all([refreshOffline(), refreshPackStorage()]);
        notify('Đã lưu bản đồ nền riêng.', 'ok');
      } catch (err) {
        notify(failureText(BASEMAP_STORE_TEXTS, err), 'error');
      }
    },
    async deleteUserBasemap() {
      try {
        await removeUserBasemap();
        await refreshOffline();
        await refreshPackStorage();
      } catch (err) {
        // The archive stays.
        notify(failureText(packRemoveTexts(), err), 'error');
      }
    },
    offlineBasemap,
    offlineSearched,
    refreshOffline,
    installAvailable,
    holdInstallPrompt(event) {
      heldPrompt = event;
      installAvailable.value = event !== null;
    },
    async promptInstall() {
      const held = heldPrompt;
      if (!held) return;
      heldPrompt = null;
      installAvailable.value = false;
      try {
        await held.prompt();
      } catch {
        /* the platform refused to show it */
      }
    },
  };
}

/**
 * Starts the packs' loads (offline basemap search, manifest, then the check of
 * the stored packs once the page is idle) and, in the web
 * edition only, the holding of the install announcement. Returns the disposer.
 */
export function startPacks(
  packs: Pick<PackState, 'refreshOffline' | 'loadManifest' | 'holdInstallPrompt' | 'checkStoredPacks'> &
    Pick<CoreState, 'startupSettled'>,
): () => void {
  const cleanups: (() => void)[] = [];

  void packs.refreshOffline();
  const manifestLoaded = signal(false);
  void packs.loadManifest().then(() => {
    manifestLoaded.value = true;
  });
  // The stored packs are read and checked once the first map has settled and
  // the page is idle: the check reads every installed file.
  let checked = false;
  let cancelCheck = () => {};
  cleanups.push(
    effect(() => {
      if (checked || !manifestLoaded.value || !packs.startupSettled.value) return;
      checked = true;
      const check = () => void packs.checkStoredPacks();
      if (typeof requestIdleCallback === 'function') {
        const handle = requestIdleCallback(check, { timeout: 10_000 });
        cancelCheck = () => cancelIdleCallback(handle);
      } else {
        const timer = setTimeout(check, 0);
        cancelCheck = () => clearTimeout(timer);
      }
    }),
    () => cancelCheck(),
  );

  const win = typeof window === 'undefined' ? null : window;
  if (win && !isDesktopHost()) {
    const onPrompt = (e: Event) => {
      e.preventDefault();
      packs.holdInstallPrompt(e as InstallPromptEvent);
    };
    const onInstalled = () => packs.holdInstallPrompt(null);
    win.addEventListener('beforeinstallprompt', onPrompt);
    win.addEventListener('appinstalled', onInstalled);
    cleanups.push(() => {
      win.removeEventListener('beforeinstallprompt', onPrompt);
      win.removeEventListener('appinstalled', onInstalled);
    });
  }

  return () => {
    for (const c of cleanups) c();
  };
}

/**
 * Registers the web edition's service worker once the page has loaded (it
 * then reads and caches the application shell, work the first map need not
 * share the processor with). Nothing in the desktop host. Returns the disposer.
 */
export function startServiceWorker(): () => void {
  const win = typeof window === 'undefined' ? null : window;
  if (!win || isDesktopHost() || !('serviceWorker' in navigator)) return () => {};
  const register = () => {
    navigator.serviceWorker.register('/sw.js').catch((err: unknown) => {
      console.warn('SW:', err);
    });
  };
  if (document.readyState === 'complete') {
    register();
    return () => {};
  }
  win.addEventListener('load', register, { once: true });
  return () => win.removeEventListener('load', register);
}
