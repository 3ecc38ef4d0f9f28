// Test support: the real search worker logic and wasm engine running in the
// test's own thread behind the Worker interface the client uses, with
// messages copied like a real worker's; and a static file server for the
// worker's requests.
import { readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { readFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import type { AddressInfo } from 'node:net';
import createSearchEngine from '@wasm/search-engine.mjs';
import type { WorkerLike } from '../client';
import { createSearchWorker, type SearchEngineModule, type SearchWorkerDeps } from '../worker/engine';
import type { ClientMessage } from '../worker/protocol';

const repo = resolve(import.meta.dirname, '../..');
export const FIXTURES = join(repo, 'build/native/search/fixtures');
export const engineWasm = readFileSync(join(repo, 'build/wasm/search-engine.wasm'));

let compiled: Promise<WebAssembly.Module> | null = null;

/** A fresh engine instance; the module is compiled once per test file. */
export async function loadEngine(): Promise<SearchEngineModule> {
  compiled ??= WebAssembly.compile(engineWasm);
  const module = await compiled;
  return (await createSearchEngine({
    instantiateWasm(imports: WebAssembly.Imports, done: (instance: WebAssembly.Instance) => void) {
      void WebAssembly.instantiate(module, imports).then(done);
      return {};
    },
  } as never)) as unknown as SearchEngineModule;
}

/** Serves the files of `dir` over HTTP; answers 404 for anything missing. */
export async function serveDirectory(dir: string): Promise<{ base: string; requests: string[]; close(): Promise<void> }> {
  const requests: string[] = [];
  const server: Server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    requests.push(path);
    try {
      const body = await readFile(join(dir, path));
      res.writeHead(200, { 'content-type': 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end('missing');
    }
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    base: `http://127.0.0.1:${port}/`,
    requests,
    close: () => new Promise((done) => server.close(() => done())),
  };
}

/** A Worker-like object running createSearchWorker in this thread. */
export function inThreadWorker(deps: Omit<SearchWorkerDeps, 'post'>): WorkerLike & { terminated: boolean } {
  const w: WorkerLike & { terminated: boolean } = {
    onmessage: null,
    onerror: null,
    terminated: false,
    postMessage(message: ClientMessage) {
      const copy = structuredClone(message);
      setTimeout(() => {
        if (!w.terminated) void worker.handle(copy);
      });
    },
    terminate() {
      w.terminated = true;
    },
  };
  const worker = createSearchWorker({
    ...deps,
    post: (message) => {
      const copy = structuredClone(message);
      setTimeout(() => {
        if (!w.terminated) w.onmessage?.({ data: copy } as MessageEvent);
      });
    },
  });
  return w;
}
