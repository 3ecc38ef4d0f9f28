// The page's side of the worker holding the user layers' features. The
// worker starts with the first question; a worker that fails is replaced by
// a new one on the next question, which is given the layers again first.
import type { Position } from '../map/geometry';
import type { SearchResult } from '../search/text';
import { GeoJsonError, type ImportStats } from './geojson';
import { GridsOffered } from './gridOffer';
import type { LayerBody } from './layerBody';
import {
  inPageLayerFeatures,
  type LayerFeatureSource,
  type LayerHit,
  type LayerSearchInfo,
  type HeldRead,
  type ReadListener,
  type UserLayerFeatures,
} from './layerFeatures';
import type { LayerAnswer, LayerRequest } from './worker/layerProtocol';
import type { ReadRequest } from './worker/protocol';

type Body<T> = T extends unknown ? Omit<T, 'seq'> : never;

/** The features held by a worker of their own, or in the page where there are no workers. */
export function createLayerFeatures(): UserLayerFeatures {
  if (typeof Worker === 'undefined') return inPageLayerFeatures();
  let worker: Worker | null = null;
  let seq = 0;
  /** Questions waiting for their answer; a read also hears its progress and statistics. */
  const waiting = new Map<number, { ok: (a: LayerAnswer) => void; fail: (e: Error) => void; listener?: ReadListener }>();
  /** What each layer was given from (a Blob or features the page holds anyway): what a new worker is given again. */
  const known = new Map<string, LayerFeatureSource>();
  let started = false;

  function start(): Worker {
    if (worker) return worker;
    const w = new Worker(new URL('./worker/layerWorker.ts', import.meta.url), { type: 'module', name: 'ordavia-layers' });
    w.onmessage = (event: MessageEvent<LayerAnswer>) => {
      const answer = event.data;
      const entry = waiting.get(answer.seq);
      if (!entry) return;
      if (answer.type === 'progress') return entry.listener?.progress(answer.phase, answer.fraction);
      if (answer.type === 'stats') return entry.listener?.stats(answer.stats);
      if (answer.type === 'source') return entry.listener?.source?.(answer.info);
      waiting.delete(answer.seq);
      if (answer.type === 'error') entry.fail(entry.listener ? new GeoJsonError(answer.message) : new Error(answer.message));
      else entry.ok(answer);
    };
    w.onerror = (event) => {
      event.preventDefault();
      w.terminate();
      if (worker === w) worker = null;
      for (const entry of waiting.values()) entry.fail(new Error('Tiến trình dữ liệu tự nhập đã dừng.'));
      waiting.clear();
    };
    worker = w;
    if (started) {
      // A replacement: the layers the failed worker held come first.
      for (const [id, source] of known) w.postMessage({ type: 'add', id, source, seq: ++seq } satisfies LayerRequest);
    }
    started = true;
    return w;
  }

  function ask(request: Body<LayerRequest>): Promise<LayerAnswer> {
    const w = start();
    const n = ++seq;
    return new Promise<LayerAnswer>((ok, fail) => {
      waiting.set(n, { ok, fail });
      w.postMessage({ ...request, seq: n } as LayerRequest);
    });
  }

  /** Sends a read (of a file, or a conversion) and follows it until its answer. */
  function held(request: Body<Extract<LayerRequest, { type: 'read' | 'convert' }>>, listener: ReadListener, transfer: Transferable[] = []): HeldRead {
    const w = start();
    const key = ++seq;
    const body = new Promise<LayerBody>((ok, fail) => {
      waiting.set(key, {
        ok: (answer) =>
          answer.type === 'read'
            ? ok(answer.body)
            : fail(answer.type === 'offer' ? new GridsOffered(answer.message, answer.offer) : new GeoJsonError('')),
        fail,
        listener,
      });
    });
    w.postMessage({ ...request, seq: key } as LayerRequest, transfer);
    return { key, body, drop: () => drop(key, w) };
  }

  function drop(key: number, w: Worker | null = worker): void {
    if (w && worker === w) w.postMessage({ type: 'drop', read: key, seq: ++seq } satisfies LayerRequest);
  }

  return {
    read: (file: ReadRequest, listener: ReadListener) =>
      held(
        { type: 'read', ...file },
        listener,
        [file.file, ...(file.companions ?? []).map((c) => c.file)].filter((f): f is ArrayBuffer => f instanceof ArrayBuffer),
      ),
    convert: (from: number, grid: string, listener: ReadListener) => held({ type: 'convert', from, grid }, listener),
    async gridStats(from: number, grid: string): Promise<ImportStats> {
      const answer = await ask({ type: 'gridStats', from, grid });
      if (answer.type !== 'gridStats') throw new GeoJsonError('');
      return answer.stats;
    },
    drop: (key: number) => drop(key),
    async add(id: string, source: LayerFeatureSource) {
      known.set(id, source);
      const answer = await ask({ type: 'add', id, source });
      const ok = answer.type === 'added' && answer.ok;
      if (!ok && known.get(id) === source) known.delete(id);
      return ok;
    },
    async remove(ids: readonly string[]) {
      for (const id of ids) known.delete(id);
      if (!worker) return;
      await ask({ type: 'remove', ids });
    },
    async hits(position: Position, ids: readonly string[]): Promise<LayerHit[]> {
      if (ids.length === 0) return [];
      const answer = await ask({ type: 'hits', position, ids });
      return answer.type === 'hits' ? answer.hits : [];
    },
    async search(text: string, layers: readonly LayerSearchInfo[], limit: number): Promise<SearchResult[]> {
      if (layers.length === 0) return [];
      const answer = await ask({ type: 'search', text, layers, limit });
      return answer.type === 'search' ? answer.results : [];
    },
  };
}
