// The web edition's service worker (/sw.js). It keeps the application shell in
// a cache named after the build, answers pack files from the pack cache and
// keeps the application usable without a network. Built by packs/swPlugin.ts,
// which supplies the version text and the shell list.
import { PACK_CACHE_NAME } from './cache';
import { SHELL_CACHE_PREFIX, isStaleShellCache, routeRequest, shellIgnoresSearch } from './swRules';

declare const self: ServiceWorkerGlobalScope;
declare const __SW_VERSION__: string;
declare const __SW_SHELL__: string[];

const VERSION = __SW_VERSION__;
const SHELL_CACHE = SHELL_CACHE_PREFIX + VERSION;
const ROOT = '/';
const SHELL: readonly string[] = __SW_SHELL__;
const EMPTY_MANIFEST = JSON.stringify({ generatedAt: '', packs: [] });

const offline = () => new Response(null, { status: 504, statusText: 'Offline' });

self.addEventListener('install', (event) => {
  event.waitUntil(
    (async () => {
      const cache = await caches.open(SHELL_CACHE);
      // Fetched afresh, so a copy in the HTTP cache from an older build is never stored.
      await cache.addAll(SHELL.map((url) => new Request(url, { cache: 'reload' })));
      await self.skipWaiting();
    })(),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (isStaleShellCache(name, SHELL_CACHE)) await caches.delete(name);
      }
      await self.clients.claim();
    })(),
  );
});

async function navigate(req: Request): Promise<Response> {
  try {
    return await fetch(req);
  } catch (err) {
    const cache = await caches.open(SHELL_CACHE);
    const page = await cache.match(ROOT + 'index.html');
    if (page) return page;
    throw err;
  }
}

async function manifest(req: Request): Promise<Response> {
  const cache = await caches.open(SHELL_CACHE);
  try {
    const res = await fetch(req);
    if (res.ok) await cache.put(req, res.clone()).catch(() => {});
    return res;
  } catch {
    const stored = await cache.match(req, { ignoreSearch: true });
    return stored ?? new Response(EMPTY_MANIFEST, { status: 200, headers: { 'Content-Type': 'application/json' } });
  }
}

async function packFile(req: Request, fresh: boolean): Promise<Response> {
  if (!fresh) {
    const packs = await caches.open(PACK_CACHE_NAME);
    const stored = await packs.match(req, { ignoreSearch: true });
    if (stored) return stored;
  }
  try {
    return await fetch(req);
  } catch {
    return offline();
  }
}

async function shell(req: Request): Promise<Response> {
  const stored = await caches.match(req, { ignoreSearch: shellIgnoresSearch(req.url) });
  if (stored) return stored;
  const res = await fetch(req);
  if (res.ok && new URL(req.url).pathname.startsWith(ROOT + 'assets/')) {
    const copy = res.clone();
    caches.open(SHELL_CACHE).then((c) => c.put(req, copy)).catch(() => {});
  }
  return res;
}

self.addEventListener('fetch', (event) => {
  const req = event.request;
  const route = routeRequest(req, self.location.origin, ROOT);
  switch (route) {
    case 'pass':
      return;
    case 'navigate':
      return event.respondWith(navigate(req));
    case 'manifest':
      return event.respondWith(manifest(req));
    case 'pack':
    case 'pack-fresh':
      return event.respondWith(packFile(req, route === 'pack-fresh'));
    case 'shell':
      return event.respondWith(shell(req));
  }
});
