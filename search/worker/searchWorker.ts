// The search worker (a module Worker): owns the wasm engine and the open
// gazetteer for the life of the application and answers the client's
// messages (protocol.ts).
/// <reference lib="webworker" />
import createSearchEngine from '@wasm/search-engine.mjs';
import { readCachedFile } from '../../packs/store';
import { createSearchWorker, type SearchEngineModule } from './engine';

declare const self: DedicatedWorkerGlobalScope;

/** The application's root address: the worker script lives under it. */
const appRoot = new URL(import.meta.env.BASE_URL, self.location.href);

const worker = createSearchWorker({
  loadEngine: async () => (await createSearchEngine()) as unknown as SearchEngineModule,
  readCachedFile: (path) => readCachedFile(path),
  fetch: (url) => fetch(url),
  resolveUrl: (url) => new URL(url.replace(/^\/+/, ''), appRoot).href,
  post: (message) => self.postMessage(message),
  now: () => performance.now(),
});

self.onmessage = (event: MessageEvent) => {
  void worker.handle(event.data);
};
