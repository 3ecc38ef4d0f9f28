// GazetteerClient: the one way the user interface talks to the search worker.
// It starts the worker on the first open, tracks the gazetteer's status and
// pairs each search with its answer by request id.
import type { ParsedAddress, SearchResult } from './text';
import type { ClientMessage, WorkerMessage } from './worker/protocol';

/** The gazetteer's path under the application root (also the pack cache's key). */
export const GAZETTEER_PATH = 'data/gazetteer-hanoi.dbz';

export const MSG_WORKER_FAILED = 'Không khởi động được bộ tìm kiếm.';

export type GazetteerStatus =
  | { state: 'idle' }
  | { state: 'loading' }
  | { state: 'ready'; count: number; meta: Record<string, string> }
  | { state: 'error'; message: string };

export interface SearchAnswer {
  results: SearchResult[];
  ms: number;
}

/** What the client needs of a worker (the page's Worker satisfies it). */
export interface WorkerLike {
  postMessage(message: ClientMessage): void;
  terminate(): void;
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

interface Pending {
  resolve(answer: SearchAnswer): void;
  reject(error: Error): void;
}

/** Starts the search worker from its script in the application. */
export function startSearchWorker(): WorkerLike {
  return new Worker(new URL('./worker/searchWorker.ts', import.meta.url), { type: 'module', name: 'ordavia-search' });
}

export class GazetteerClient {
  readonly onStatus: (status: GazetteerStatus) => void;
  worker: WorkerLike | null = null;
  /** Last request id (ids grow from 1 and are never reused). */
  seq = 0;
  readonly pending = new Map<number, Pending>();
  openWaiters: Array<(status: GazetteerStatus) => void> = [];
  status: GazetteerStatus = { state: 'idle' };

  constructor(
    onStatus: (status: GazetteerStatus) => void,
    private readonly createWorker: () => WorkerLike = startSearchWorker,
  ) {
    this.onStatus = onStatus;
  }

  /** Loads the gazetteer at `url`; completes with the next ready or error status. */
  open(url: string): Promise<GazetteerStatus> {
    if (!this.worker) {
      try {
        const worker = this.createWorker();
        worker.onmessage = (event) => this.handle(event.data as WorkerMessage);
        worker.onerror = (event) => {
          event.preventDefault?.();
          this.setStatus({ state: 'error', message: event.message || MSG_WORKER_FAILED });
        };
        this.worker = worker;
      } catch (e) {
        const message = e instanceof Error && e.message ? e.message : MSG_WORKER_FAILED;
        const status: GazetteerStatus = { state: 'error', message };
        this.setStatus(status);
        return Promise.resolve(status);
      }
    }
    this.setStatus({ state: 'loading' });
    this.worker.postMessage({ type: 'open', url });
    return new Promise((resolve) => this.openWaiters.push(resolve));
  }

  /** Searches the open gazetteer; answers at once with nothing when it is not ready. */
  search(query: ParsedAddress, limit = 20): Promise<SearchAnswer> {
    if (!this.worker || this.status.state !== 'ready') return Promise.resolve({ results: [], ms: 0 });
    const id = ++this.seq;
    const answer = new Promise<SearchAnswer>((resolve, reject) => this.pending.set(id, { resolve, reject }));
    this.worker.postMessage({ type: 'search', id, query, limit });
    return answer;
  }

  /** Stops the worker. The status stays; waiting requests are never completed. */
  dispose(): void {
    this.worker?.terminate();
    this.worker = null;
  }

  private setStatus(status: GazetteerStatus): void {
    this.status = status;
    this.onStatus(status);
    if (status.state === 'ready' || status.state === 'error') {
      const waiters = this.openWaiters;
      this.openWaiters = [];
      for (const complete of waiters) complete(status);
    }
  }

  private handle(message: WorkerMessage): void {
    if (!message || typeof message !== 'object') return;
    if (message.type === 'ready') {
      this.setStatus({ state: 'ready', count: message.count, meta: message.meta });
      return;
    }
    const id = (message as { id?: unknown }).id;
    if (message.type === 'results') {
      const entry = this.pending.get(message.id);
      if (!entry) return;
      this.pending.delete(message.id);
      entry.resolve({ results: message.results, ms: message.ms });
      return;
    }
    const text = String((message as { message?: unknown }).message ?? '');
    if (typeof id === 'number') {
      const entry = this.pending.get(id);
      if (!entry) return;
      this.pending.delete(id);
      entry.reject(new Error(text));
      return;
    }
    this.setStatus({ state: 'error', message: text });
  }
}
