// Reading a user's file through the reading worker: progress as it goes, a
// cancel that ends the worker (nothing read so far is kept), and the
// refusals of geojson.ts as GeoJsonError failures, exactly as if the file had
// been read on the page.
import { GeoJsonError, MAX_IMPORT_BYTES, readGeoJsonFile, type ImportStats, type ReadableFile } from './geojson';
import type { LayerBody } from './layerBody';
import type { ReadMessage, ReadPhase, ReadRequest } from './worker/protocol';

export type { ReadPhase } from './worker/protocol';

/**
 * What a successful read yields: the statistics, and the stored form of the
 * normalised collection, which the worker is still making when the
 * statistics arrive (it fails with ReadCancelled when the read is stopped).
 */
export interface ReadResult {
  stats: ImportStats;
  body: Promise<LayerBody>;
}

export interface ReadProgress {
  phase: ReadPhase;
  /** 0 to 1 over the whole read. */
  fraction: number;
}

/** What the client needs of a worker. */
export interface ReadWorkerLike {
  postMessage(message: ReadRequest, transfer?: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<ReadMessage>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

export function startReadWorker(): ReadWorkerLike {
  return new Worker(new URL('./worker/readWorker.ts', import.meta.url), { type: 'module', name: 'ordavia-read' });
}

/** The failure of a read that was cancelled. */
export class ReadCancelled extends Error {
  constructor() {
    super('');
    this.name = 'ReadCancelled';
  }
}

/** Shares of the whole read given to each phase, for one steadily moving bar. */
const PHASE_SPAN: Record<ReadPhase, readonly [number, number]> = {
  read: [0, 0.4],
  check: [0.4, 1],
  store: [1, 1],
};

export function overallFraction(phase: ReadPhase, fraction: number): number {
  const [from, to] = PHASE_SPAN[phase];
  return from + (to - from) * fraction;
}

/**
 * Reads, validates and measures a file in a worker. Rejects with the
 * GeoJsonError of the first rule the file breaks, or with ReadCancelled once
 * `signal` aborts (the worker is ended at once).
 */
export async function readInWorker(
  file: ReadableFile | Blob,
  onProgress: (progress: ReadProgress) => void = () => {},
  signal?: AbortSignal,
  createWorker: () => ReadWorkerLike = startReadWorker,
): Promise<ReadResult> {
  if (signal?.aborted) throw new ReadCancelled();
  let request: ReadRequest;
  let transfer: Transferable[] = [];
  if (typeof Blob !== 'undefined' && file instanceof Blob) {
    request = { file, size: file.size };
  } else if (!(file.size <= MAX_IMPORT_BYTES)) {
    // Refused by its size in the worker, before anything is read.
    request = { file: new ArrayBuffer(0), size: file.size };
  } else {
    let bytes: ArrayBuffer;
    try {
      bytes = await file.arrayBuffer();
    } catch (e) {
      // A source that cannot be read fails as reading fails in geojson.ts.
      await readGeoJsonFile({ size: file.size, arrayBuffer: () => Promise.reject(e) });
      throw new GeoJsonError('');
    }
    if (signal?.aborted) throw new ReadCancelled();
    request = { file: bytes, size: file.size };
    transfer = [bytes];
  }

  const worker = createWorker();
  return new Promise<ReadResult>((resolve, reject) => {
    let stats: ImportStats | null = null;
    let bodyDone: (body: LayerBody) => void = () => {};
    let bodyFailed: (e: Error) => void = () => {};
    const body = new Promise<LayerBody>((ok, fail) => {
      bodyDone = ok;
      bodyFailed = fail;
    });
    // A body nobody waits for (the preview was dropped) fails quietly.
    body.catch(() => {});
    const fail = (e: Error) => {
      if (stats) bodyFailed(e);
      else reject(e);
    };
    const finish = () => {
      signal?.removeEventListener('abort', onAbort);
      worker.onmessage = null;
      worker.onerror = null;
      worker.terminate();
    };
    const onAbort = () => {
      finish();
      fail(new ReadCancelled());
    };
    signal?.addEventListener('abort', onAbort);
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'progress') {
        if (!stats) onProgress({ phase: message.phase, fraction: overallFraction(message.phase, message.fraction) });
        return;
      }
      if (message.type === 'stats') {
        stats = message.stats;
        resolve({ stats, body });
        return;
      }
      finish();
      if (message.type === 'done') bodyDone(message.body);
      else fail(new GeoJsonError(message.message));
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      finish();
      fail(new GeoJsonError(''));
    };
    worker.postMessage(request, transfer);
  });
}
