// The search worker's logic, free of the worker's global scope so that it can
// run in node tests: loading the gazetteer bytes (pack cache first, then the
// network), opening them in the wasm engine and answering searches.
import { putText, takeText, type TextCoreModule } from '../text';
import type { ClientMessage, QueryAnswer, WorkerMessage } from './protocol';

/** The exports of build/wasm/search-engine.* (search/wasm/engine_api.cpp). */
export interface SearchEngineModule extends TextCoreModule {
  _ord_db_alloc(size: number): number;
  _ord_gazetteer_open(buffer: number, size: number, handleOut: number): number;
  _ord_query(handle: number, text: number, size: number, limit: number): number;
  _ord_gazetteer_close(handle: number): void;
}

export interface SearchWorkerDeps {
  /** Creates the wasm engine (called once; again only after a failure). */
  loadEngine(): Promise<SearchEngineModule>;
  /** Contents of a file of the pack cache, or null; absent when the platform has no pack cache. */
  readCachedFile?: (path: string) => Promise<ArrayBuffer | null>;
  fetch(url: string): Promise<Response>;
  /** The address to request for a path of the application ("data/…"). */
  resolveUrl(url: string): string;
  post(message: WorkerMessage): void;
  /** High-resolution monotonic clock in milliseconds. */
  now(): number;
}

/** Path of `url` under the application root, without query or fragment ("data/x.dbz"). */
export function packPath(url: string): string {
  return url.replace(/[?#].*$/, '').replace(/^[a-z][a-z0-9+.-]*:\/\/[^/]*/i, '').replace(/^\/+/, '');
}

/** True when the bytes start with the gzip signature 1F 8B. */
export function isGzip(bytes: Uint8Array): boolean {
  return bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b;
}

async function gunzip(bytes: Uint8Array): Promise<Uint8Array> {
  const stream = new Blob([bytes as Uint8Array<ArrayBuffer>]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

/** The gazetteer file's bytes: pack cache first, then the request; gunzipped when gzip. */
export async function loadPackBytes(url: string, deps: Pick<SearchWorkerDeps, 'readCachedFile' | 'fetch' | 'resolveUrl'>): Promise<Uint8Array> {
  let body: ArrayBuffer | null = null;
  if (deps.readCachedFile) body = await deps.readCachedFile(packPath(url));
  if (!body) {
    const response = await deps.fetch(deps.resolveUrl(url));
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    body = await response.arrayBuffer();
  }
  const bytes = new Uint8Array(body);
  return isGzip(bytes) ? gunzip(bytes) : bytes;
}

function readU32(heap: Uint8Array, ptr: number): number {
  return (heap[ptr] | (heap[ptr + 1] << 8) | (heap[ptr + 2] << 16) | (heap[ptr + 3] << 24)) >>> 0;
}

/**
 * Answers typed text in one call into the engine: its parse, the parse line and the
 * results. `handle` 0 means no database: addresses then have no results. Throws with
 * the engine's message.
 */
export function answerQuery(engine: SearchEngineModule, handle: number, text: string, limit: number): QueryAnswer {
  const [ptr, size] = putText(engine, text);
  try {
    const answer = JSON.parse(takeText(engine, engine._ord_query(handle, ptr, size, limit))) as QueryAnswer & { error?: string };
    if (answer.error !== undefined) throw new Error(answer.error);
    return { parsed: answer.parsed, description: answer.description, results: answer.results };
  } finally {
    engine._ord_free(ptr);
  }
}

/** An open database inside the engine. */
export class GazetteerDb {
  constructor(
    readonly engine: SearchEngineModule,
    readonly handle: number,
  ) {}

  /** Opens a plain database image; throws with the engine's message. */
  static open(engine: SearchEngineModule, bytes: Uint8Array): { db: GazetteerDb; meta: Record<string, string>; count: number } {
    const buffer = engine._ord_db_alloc(bytes.length);
    if (!buffer) throw new Error('out of memory');
    engine.HEAPU8.set(bytes, buffer);
    const handleOut = engine._ord_alloc(4);
    try {
      const answer = JSON.parse(takeText(engine, engine._ord_gazetteer_open(buffer, bytes.length, handleOut))) as {
        meta?: Record<string, string>;
        count?: number;
        error?: string;
      };
      const handle = readU32(engine.HEAPU8, handleOut);
      if (answer.error !== undefined || !handle) throw new Error(answer.error ?? 'open failed');
      return { db: new GazetteerDb(engine, handle), meta: answer.meta ?? {}, count: answer.count ?? 0 };
    } finally {
      engine._ord_free(handleOut);
    }
  }

  close(): void {
    this.engine._ord_gazetteer_close(this.handle);
  }
}

/** A query that touches the full-text index and the house-number index, run once after opening. */
const WARM_UP_QUERY = '1 Hàng Bài';

/** The worker: one engine, at most one open database; messages handled as they arrive. */
export function createSearchWorker(deps: SearchWorkerDeps): { handle(message: unknown): Promise<void>; hasDatabase(): boolean } {
  let engine: Promise<SearchEngineModule> | null = null;
  let db: GazetteerDb | null = null;

  const loadEngine = (): Promise<SearchEngineModule> => {
    if (!engine) {
      engine = deps.loadEngine();
      engine.catch(() => {
        engine = null;
      });
    }
    return engine;
  };

  const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

  async function open(url: string): Promise<void> {
    try {
      const bytes = await loadPackBytes(url, deps);
      const mod = await loadEngine();
      db?.close();
      db = null;
      const opened = GazetteerDb.open(mod, bytes);
      db = opened.db;
      deps.post({ type: 'ready', meta: opened.meta, count: opened.count });
      try {
        answerQuery(mod, db.handle, WARM_UP_QUERY, 20);
      } catch {
        // The warm-up only primes the engine; a failing search is reported when asked for.
      }
    } catch (e) {
      // A failed open leaves the worker without a database.
      db?.close();
      db = null;
      deps.post({ type: 'error', message: messageOf(e) });
    }
  }

  /** Answers typed text; without an open database the parse and a coordinate are still answered. */
  async function search(id: number, text: unknown, limit: unknown): Promise<void> {
    try {
      const mod = db?.engine ?? (await loadEngine());
      const start = deps.now();
      const answer = answerQuery(mod, db?.handle ?? 0, String(text ?? ''), typeof limit === 'number' ? limit : 20);
      deps.post({ type: 'results', id, ...answer, ms: deps.now() - start });
    } catch (e) {
      deps.post({ type: 'error', id, message: messageOf(e) });
    }
  }

  return {
    async handle(message: unknown): Promise<void> {
      const m = message as Partial<ClientMessage> | null;
      if (!m || typeof m !== 'object') return;
      if (m.type === 'open') await open(String((m as { url?: unknown }).url ?? ''));
      else if (m.type === 'search') await search((m as { id: number }).id, (m as { text?: unknown }).text, (m as { limit?: unknown }).limit);
    },
    hasDatabase: () => db !== null,
  };
}
