// Which rule of the service worker answers a request. Plain functions so they
// can be checked without a worker.

export const SHELL_CACHE_PREFIX = 'ordavia-shell-';

export type SwRoute =
  /** Not ours (other origin, not GET): straight to the network, untouched. */
  | 'pass'
  /** A page navigation: network first, the cached entry page when offline. */
  | 'navigate'
  /** The pack manifest: network first, stored copy, else an empty manifest. */
  | 'manifest'
  /** A pack file: pack cache first, then the network, else 504 "Offline". */
  | 'pack'
  /** A pack file the page asked to fetch afresh (a pack download): network, else 504. */
  | 'pack-fresh'
  /** Anything else: any cache of the origin, then the network. */
  | 'shell';

const PACK_PREFIXES = ['packs/', 'data/', 'fonts/', 'sprites/'];

export interface RequestFacts {
  method: string;
  url: string;
  mode: RequestMode | string;
  cache: RequestCache | string;
}

/** The rule for a request made under `origin` with the application at `root`. */
export function routeRequest(req: RequestFacts, origin: string, root = '/'): SwRoute {
  if (req.method !== 'GET') return 'pass';
  const url = new URL(req.url);
  if (url.origin !== origin) return 'pass';
  if (req.mode === 'navigate') return 'navigate';
  const path = url.pathname;
  if (path.startsWith(root) && PACK_PREFIXES.some((p) => path.startsWith(root + p))) {
    if (path.endsWith('/packs.json')) return 'manifest';
    // A pack download asks to bypass every cache so that it receives the
    // server's current file: answering it from the pack cache would hand an
    // update the old version's bytes, which then fail their digest check.
    if (req.cache === 'no-store' || req.cache === 'reload') return 'pack-fresh';
    return 'pack';
  }
  return 'shell';
}

/** True for shell caches of other versions, which activation deletes. */
export function isStaleShellCache(name: string, current: string): boolean {
  return name.startsWith(SHELL_CACHE_PREFIX) && name !== current;
}

/** Whether a stored answer may ignore the query string (only ".html" addresses). */
export function shellIgnoresSearch(url: string): boolean {
  return new URL(url).pathname.endsWith('.html');
}
