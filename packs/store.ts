// The pack store: the manifest, the installed list, installing and removing
// packs, the user's own basemap archive and the storage status. The pack cache
// is reached only through `openPackCache` (packs/cache.ts).
//
// This module is also imported by the search worker (readCachedFile): it must
// not touch the DOM or the UI library at load time.
import { ShownError, storedCopyError } from '../app/failure';
import { openPackCache, type PackEntry } from './cache';
import { sha256Hex } from './sha256';
import { checkRoom } from '../app/desktop';
import { parsePackManifest, type Pack, type PackFile, type PackManifest } from './manifest';

export type { Pack, PackFile, PackManifest } from './manifest';
export { sha256Hex } from './sha256';

export const INSTALLED_KEY = 'ordavia.installedPacks';
export const USER_BASEMAP_PATH = 'packs/user-basemap.pmtiles';
export const BASEMAP_PACK_PATH = 'packs/hanoi-basemap.pmtiles';

/** The browser gives the application no storage for the pack titled `title` (none: the user's own basemap file). */
export const msgNoPackStorage = (title?: string) =>
  `Trình duyệt này không cho ứng dụng lưu dữ liệu nên chưa lưu được ${title === undefined ? 'tệp bản đồ nền' : `gói “${title}”`}. ` +
  'Hãy mở ứng dụng trong cửa sổ thường (không ẩn danh) hoặc bằng trình duyệt khác.';
export const MSG_NOT_PMTILES = 'Tệp không phải PMTiles phiên bản 3.';
/**
 * A file of the pack titled `title` was answered with `status`: a file the server no longer
 * has means the page's list of packs is older than the server's.
 */
export const msgDownloadFailed = (title: string, status: number) =>
  status === 404 || status === 410
    ? `Máy chủ không còn tệp của gói “${title}” (lỗi ${status}), có thể vì gói vừa được cập nhật. Hãy tải lại trang rồi thử lại.`
    : `Máy chủ chưa gửi được gói “${title}” (lỗi ${status}). Hãy thử lại sau ít phút.`;
/** A file of the pack titled `title` arrived with other bytes than the pack's list declares. */
export const msgDigestMismatch = (title: string) =>
  `Gói “${title}” tải về bị hỏng (sai mã kiểm tra) nên chưa được lưu. Hãy tải lại gói.`;
export const msgManifestFailed = (status: number) => `Không đọc được danh mục gói (HTTP ${status}).`;

export interface InstalledPack {
  id: string;
  version: string;
  /** ISO 8601 UTC with milliseconds. */
  installedAt: string;
  /** Sum of the pack's declared file sizes at installation. */
  bytes: number;
}

export type PackInstallState = 'installed' | 'update-available' | 'not-installed';

export interface StorageStatus {
  usage: number;
  quota: number;
  persisted: boolean;
}

function withRoot(root: string): string {
  return root.endsWith('/') ? root : root + '/';
}

function defaultStorage(): Storage | null {
  try {
    return (globalThis as { localStorage?: Storage }).localStorage ?? null;
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------- pure rules

/** State of a manifest pack against the installed list. */
export function packState(pack: Pick<Pack, 'id' | 'version'>, installed: readonly InstalledPack[]): PackInstallState {
  const rec = installed.find((r) => r.id === pack.id);
  if (!rec) return 'not-installed';
  return rec.version === pack.version ? 'installed' : 'update-available';
}

/** Sum of the pack's declared file sizes. */
export function packBytes(pack: Pick<Pack, 'files'>): number {
  let sum = 0;
  for (const f of pack.files) sum += f.bytes;
  return sum;
}

/** The installed list from its stored text; anything unreadable gives []. */
export function parseInstalledPacks(text: string | null): InstalledPack[] {
  if (!text) return [];
  try {
    const v: unknown = JSON.parse(text);
    if (!Array.isArray(v)) return [];
    return v.filter(
      (r): r is InstalledPack =>
        !!r && typeof r === 'object' && typeof r.id === 'string' && typeof r.version === 'string',
    );
  } catch {
    return [];
  }
}

/** The list after installing `pack` at `now`: its older record dropped, the new one appended. */
export function withInstalled(list: readonly InstalledPack[], pack: Pack, now: Date): InstalledPack[] {
  return [
    ...list.filter((r) => r.id !== pack.id),
    { id: pack.id, version: pack.version, installedAt: now.toISOString(), bytes: packBytes(pack) },
  ];
}

/** True when the first 8 bytes are "PMTiles" followed by the version byte 3. */
export function isPmtilesV3(head: Uint8Array): boolean {
  const magic = [0x50, 0x4d, 0x54, 0x69, 0x6c, 0x65, 0x73]; // "PMTiles"
  if (head.length < 8) return false;
  for (let i = 0; i < 7; i++) if (head[i] !== magic[i]) return false;
  return head[7] === 3;
}

/** The request address of a pack file: root + path + "?v=" + version. */
export function packFileUrl(file: Pick<PackFile, 'path'>, version: string, root = '/'): string {
  return withRoot(root) + file.path + '?v=' + encodeURIComponent(version);
}


// ---------------------------------------------------------------- manifest

/** Reads the pack manifest, revalidating any copy in the HTTP cache. */
export async function loadPackManifest(root = '/'): Promise<PackManifest> {
  const res = await fetch(withRoot(root) + 'data/packs.json', { cache: 'no-cache' });
  if (!res.ok) throw new ShownError(msgManifestFailed(res.status));
  return parsePackManifest(await res.json());
}

// ---------------------------------------------------------------- installed list

export function readInstalledPacks(storage: Storage | null = defaultStorage()): InstalledPack[] {
  try {
    return parseInstalledPacks(storage?.getItem(INSTALLED_KEY) ?? null);
  } catch {
    return [];
  }
}

/**
 * Writes the installed list and reads it back; throws the storage's failure
 * when it cannot be written, or a full quota's when the copy read back is
 * not what was written (the pack is then not counted as installed).
 */
export function storeInstalledPacks(list: readonly InstalledPack[], storage: Storage | null = defaultStorage()): void {
  if (!storage) return;
  const text = JSON.stringify(list);
  storage.setItem(INSTALLED_KEY, text);
  if (storage.getItem(INSTALLED_KEY) !== text) throw storedCopyError('short');
}

/**
 * True when the installed list is stored but cannot be read (not JSON, or
 * not a list of records): the packs then count as not installed, and the
 * user is to be told rather than left to wonder.
 */
export function installedListDamaged(storage: Storage | null = defaultStorage()): boolean {
  let text: string | null;
  try {
    text = storage?.getItem(INSTALLED_KEY) ?? null;
  } catch {
    return false;
  }
  if (!text) return false;
  try {
    const v: unknown = JSON.parse(text);
    return !Array.isArray(v) || parseInstalledPacks(text).length !== v.length;
  } catch {
    return true;
  }
}

export function writeInstalledPacks(list: readonly InstalledPack[], storage: Storage | null = defaultStorage()): void {
  try {
    storage?.setItem(INSTALLED_KEY, JSON.stringify(list));
  } catch {
    /* the cache entries stay; the pack then shows as not installed */
  }
}

// ---------------------------------------------------------------- cache contents

/**
 * The contents stored at root + path in the pack cache (exact key), or null —
 * also null when the platform has no pack cache or reading fails.
 */
export async function readCachedFile(path: string, root = '/'): Promise<ArrayBuffer | null> {
  try {
    const cache = await openPackCache(root);
    if (!cache) return null;
    return (await cache.get(path))?.body ?? null;
  } catch {
    return null;
  }
}

/** Size in bytes of the entry at root + path, or null. */
export async function cachedFileSize(path: string, root = '/'): Promise<number | null> {
  try {
    const cache = await openPackCache(root);
    return cache ? await cache.size(path) : null;
  } catch {
    return null;
  }
}

function requestPersistence(): void {
  // Fire and forget: some platforms answer only after asking the user, and a
  // refusal or failure changes nothing for the caller.
  try {
    const storage = (globalThis as { navigator?: Navigator }).navigator?.storage;
    storage?.persist?.().catch(() => {});
  } catch {
    /* ignored */
  }
}

/**
 * The packs installed in these versions whose stored files cannot be read
 * whole: a file missing, of another size than the manifest lists, or with
 * another SHA-256 (a disk that filled up or was damaged). Read one file at a
 * time, so that at most one is held at once.
 */
export async function damagedPacks(packs: readonly Pack[], installed: readonly InstalledPack[], root = '/'): Promise<Pack[]> {
  const cache = await openPackCache(root).catch(() => null);
  if (!cache) return [];
  const damaged: Pack[] = [];
  for (const pack of packs) {
    if (packState(pack, installed) !== 'installed') continue;
    for (const file of pack.files) {
      const stored = await cache.get(file.path).catch(() => null);
      const sound =
        !!stored &&
        stored.body.byteLength === file.bytes &&
        (!file.sha256 || (await sha256Hex(stored.body)) === file.sha256.toLowerCase());
      if (!sound) {
        damaged.push(pack);
        break;
      }
    }
  }
  return damaged;
}

// ---------------------------------------------------------------- install / remove

export type ProgressCallback = (done: number, total: number) => void;

async function readBody(res: Response, signal: AbortSignal | undefined, onChunk: (n: number) => void): Promise<Uint8Array> {
  const reader = res.body!.getReader();
  // With a declared length the chunks go straight into one buffer, so the file
  // is held once rather than twice while it is joined.
  const declared = Number(res.headers.get('Content-Length'));
  let into = Number.isSafeInteger(declared) && declared > 0 && declared <= 2 ** 31 ? new Uint8Array(declared) : null;
  const chunks: Uint8Array[] = [];
  let length = 0;
  const abort = () => { reader.cancel().catch(() => {}); };
  signal?.addEventListener('abort', abort, { once: true });
  try {
    for (;;) {
      signal?.throwIfAborted();
      const { done, value } = await reader.read();
      signal?.throwIfAborted();
      if (done) break;
      if (into && length + value.byteLength <= into.byteLength) into.set(value, length);
      else {
        // More than declared (or no declaration): keep chunks and join at the end.
        if (into) chunks.push(into.subarray(0, length));
        into = null;
        chunks.push(value);
      }
      length += value.byteLength;
      onChunk(value.byteLength);
    }
  } finally {
    signal?.removeEventListener('abort', abort);
  }
  if (into) return length === into.byteLength ? into : into.subarray(0, length);
  if (chunks.length === 1) return chunks[0];
  const out = new Uint8Array(length);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.byteLength;
  }
  return out;
}

/**
 * Downloads every file of `pack`, checks each against its SHA-256, then stores
 * them all and records the pack as installed. A failure or cancellation before
 * storing leaves the pack cache and the installed list as they were.
 */
export async function installPack(
  pack: Pack,
  onProgress: ProgressCallback = () => {},
  signal?: AbortSignal,
  root = '/',
  storage: Storage | null = defaultStorage(),
): Promise<void> {
  const cache = await openPackCache(root);
  if (!cache) throw new ShownError(msgNoPackStorage(pack.title));
  const total = packBytes(pack);
  let done = 0;
  const staged: PackEntry[] = [];
  for (const file of pack.files) {
    signal?.throwIfAborted();
    const res = await fetch(packFileUrl(file, pack.version, root), { cache: 'no-store', signal });
    if (!res.ok || !res.body) throw new ShownError(msgDownloadFailed(pack.title, res.status));
    const bytes = await readBody(res, signal, (n) => {
      done += n;
      onProgress(done, total);
    });
    let sha256: string | undefined;
    if (file.sha256) {
      sha256 = await sha256Hex(bytes);
      if (sha256 !== file.sha256.toLowerCase()) throw new ShownError(msgDigestMismatch(pack.title));
    }
    staged.push({
      ...(sha256 ? { sha256 } : {}),
      path: file.path,
      body: bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength
        ? (bytes.buffer as ArrayBuffer)
        : (bytes.slice().buffer as ArrayBuffer),
      headers: {
        'Content-Type': res.headers.get('Content-Type') || 'application/octet-stream',
        'Content-Length': String(bytes.byteLength),
        'X-Pack-Version': pack.version,
      },
    });
  }
  signal?.throwIfAborted();
  // A write the volume has no room for is not begun (where the platform says how much is left).
  await checkRoom(staged.reduce((sum, e) => sum + (e.body instanceof ArrayBuffer ? e.body.byteLength : e.body.size), 0));
  await cache.put(staged);
  // Read afresh just before writing, so a concurrent install's record survives.
  storeInstalledPacks(withInstalled(readInstalledPacks(storage), pack, new Date()), storage);
  requestPersistence();
}

/** Deletes the entries of the given files and the pack's installed record. */
export async function removePack(
  pack: Pick<Pack, 'id'>,
  files: readonly Pick<PackFile, 'path'>[],
  root = '/',
  storage: Storage | null = defaultStorage(),
): Promise<void> {
  const cache = await openPackCache(root);
  if (cache) await cache.delete(files.map((f) => f.path));
  writeInstalledPacks(readInstalledPacks(storage).filter((r) => r.id !== pack.id), storage);
}

// ---------------------------------------------------------------- user basemap

/** Checks that `file` is a PMTiles v3 archive and stores it as the user's basemap. */
export async function storeUserBasemap(file: Blob, root = '/'): Promise<void> {
  const head = new Uint8Array(await file.slice(0, 8).arrayBuffer());
  if (!isPmtilesV3(head)) throw new ShownError(MSG_NOT_PMTILES);
  const cache = await openPackCache(root);
  if (!cache) throw new ShownError(msgNoPackStorage());
  await checkRoom(file.size);
  await cache.put([
    {
      path: USER_BASEMAP_PATH,
      body: file,
      headers: { 'Content-Type': 'application/vnd.pmtiles', 'Content-Length': String(file.size) },
    },
  ]);
  requestPersistence();
}

export async function removeUserBasemap(root = '/'): Promise<void> {
  const cache = await openPackCache(root);
  if (cache) await cache.delete([USER_BASEMAP_PATH]);
}

// ---------------------------------------------------------------- storage

export async function storageStatus(): Promise<StorageStatus> {
  const out: StorageStatus = { usage: 0, quota: 0, persisted: false };
  const storage = (globalThis as { navigator?: Navigator }).navigator?.storage;
  if (!storage) return out;
  try {
    const est = await storage.estimate?.();
    out.usage = est?.usage ?? 0;
    out.quota = est?.quota ?? 0;
  } catch {
    /* no estimate */
  }
  try {
    out.persisted = (await storage.persisted?.()) === true;
  } catch {
    /* cannot say */
  }
  return out;
}
