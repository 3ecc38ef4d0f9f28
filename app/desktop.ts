// Where the application runs: inside the desktop host (its bridge object
// exists) or as the web edition in an ordinary browser.

/** What the desktop host's bridge script gives the page. */
export interface DesktopBridge {
  readonly os: string;
  /** Sends a command to the host; resolves with its answer, rejects with its refusal. */
  postMessage(command: string, payload?: unknown): Promise<unknown>;
}

/** True inside the desktop host, whose bridge script defines `__DESKTOP_BRIDGE__`. */
export function isDesktopHost(g: object = globalThis): boolean {
  return '__DESKTOP_BRIDGE__' in g && (g as { __DESKTOP_BRIDGE__?: unknown }).__DESKTOP_BRIDGE__ != null;
}

/** The desktop host's bridge with its message function, or null in an ordinary browser. */
export function desktopBridge(g: object = globalThis): DesktopBridge | null {
  const bridge = (g as { __DESKTOP_BRIDGE__?: Partial<DesktopBridge> | null }).__DESKTOP_BRIDGE__;
  return bridge != null && typeof bridge.postMessage === 'function' ? (bridge as DesktopBridge) : null;
}

/**
 * Inside the desktop host, the bytes left on the volume that holds the web
 * view's storage (asked of the host: the web view itself may cut a write
 * short there without a word); null in an ordinary browser, which refuses
 * what does not fit itself, or when the host cannot tell.
 */
export async function hostStorageFree(g: object = globalThis): Promise<number | null> {
  const bridge = desktopBridge(g);
  if (!bridge) return null;
  try {
    const bytes = Number(JSON.parse(String(await bridge.postMessage('storage.free'))));
    return Number.isFinite(bytes) && bytes >= 0 ? bytes : null;
  } catch {
    return null;
  }
}

/** Room a write of `bytes` needs on the volume: the bytes themselves and the database's own files and journal. */
export function roomNeeded(bytes: number): number {
  return Math.ceil(bytes * 1.05) + 1024 * 1024;
}

/**
 * Refuses, before it begins, a write of `bytes` that the volume has no room
 * for, when the platform says how much is left (`free`, by default the
 * desktop host's answer): rejects with the platform's own kind of failure for
 * a full quota, which callers turn into their storage-full sentence.
 */
export async function checkRoom(bytes: number, free: () => Promise<number | null> = hostStorageFree): Promise<void> {
  const left = await free().catch(() => null);
  if (left !== null && left < roomNeeded(bytes)) throw new DOMException('Not enough room left on the device', 'QuotaExceededError');
}
