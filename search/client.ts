// GazetteerClient: the one way the user interface talks to the search worker.
// It starts the worker on the first open, tracks the gazetteer's status and
// pairs each search with its answer by request id.
import type { ClientMessage, QueryAnswer, WorkerMessage } from './worker/protocol';

/** The gazetteer's path under the application root (also the pack cache's key). */
export const GAZETTEER_PATH = 'data/gazetteer-hanoi.dbz';

export const MSG_WORKER_FAILED = 'Không khởi động được bộ tìm kiếm.';
/** Why a search that was still waiting when the client stopped never got its answer. */
export const MSG_CLIENT_STOPPED = 'Bộ tìm kiếm đã dừng.';

export type GazetteerStatus =
  | { state: 'idle' }
  | { state: 'loading' }
  | { state: 'ready'; count: number; meta: Record<string, string> }
  | { state: 'error'; message: string };

/** The worker's answer to typed text and the time the engine took. */
export interface SearchAnswer extends QueryAnswer {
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
  private disposed = false;

  constructor(
    onStatus: (status: GazetteerStatus) => void,
    private readonly createWorker: () => WorkerLike = startSearchWorker,
  ) {
    this.onStatus = onStatus;
  }

  /** Loads the gazetteer at `url`; completes with the next ready or error status. */
  open(url: string): Promise<GazetteerStatus> {
    const worker = this.startWorker();
    if (!worker) return Promise.resolve(this.status);
    this.setStatus({ state: 'loading' });
    worker.postMessage({ type: 'open', url });
    return new Promise((resolve) => this.openWaiters.push(resolve));
  }

  /**
   * Sends typed text to the worker (started when needed); completes with its parse, parse
   * line and results — an address has gazetteer results only once the gazetteer is
   * open — or fails with the engine's message.
   */
  search(text: string, limit = 20): Promise<SearchAnswer> {
    const worker = this.startWorker();
    if (!worker) return Promise.reject(new Error(this.disposed ? MSG_CLIENT_STOPPED : MSG_WORKER_FAILED));
    const id = ++this.seq;
    const answer = new Promise<SearchAnswer>((resolve, reject) => this.pending.set(id, { resolve, reject }));
    worker.postMessage({ type: 'search', id, text, limit });
    return answer;
  }

  /** Stops the worker for good; searches still waiting and any later ones fail. The status stays. */
  dispose(): void {
    this.disposed = true;
    this.worker?.terminate();
    this.worker = null;
    const waiting = [...this.pending.values()];
    this.pending.clear();
    for (const entry of waiting) entry.reject(new Error(MSG_CLIENT_STOPPED));
  }

  /** The running worker, started on first need; null after dispose, or (with the error status) when it cannot start. */
  private startWorker(): WorkerLike | null {
    if (this.worker || this.disposed) return this.worker;
    try {
      const worker = this.createWorker();
      worker.onmessage = (event) => this.handle(event.data as WorkerMessage);
      worker.onerror = (event) => {
        event.preventDefault?.();
        this.setStatus({ state: 'error', message: event.message || MSG_WORKER_FAILED });
      };
      this.worker = worker;
      return worker;
    } catch (e) {
      const message = e instanceof Error && e.message ? e.message : MSG_WORKER_FAILED;
      this.setStatus({ state: 'error', message });
      return null;
    }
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
      entry.resolve({ parsed: message.parsed, description: message.description, results: message.results, ms: message.ms });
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
