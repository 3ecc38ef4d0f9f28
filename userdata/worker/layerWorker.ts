// The worker holding the user layers' features: it reads the user's files
// (validation, statistics and stored form; for a file in a plane grid, the
// offer of grids, their statistics and the conversion) and keeps the features of a read
// for the layer made from it, reads a stored layer's text itself (or takes
// the features it is given), keeps the point index and the search texts, and
// answers the page's questions in the order they came, so a question asked
// right after a layer was given waits for that layer. Reads run beside that
// order: a file being read holds up no question longer than one of its steps.
// A large file is read in two parts at once, the second by a worker this one
// starts (see splitRead.ts).
import { loadTextCore } from '../../search/text';
import { GeoJsonError } from '../geojson';
import { GridsOffered } from '../gridOffer';
import { LayerFeatureIndex, type ReadListener } from '../layerFeatures';
import type { LayerBody } from '../layerBody';
import type { LayerAnswer, LayerRequest } from './layerProtocol';
import { secondPartWorker } from './secondPart';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<LayerRequest>) => void) | null;
  postMessage(message: LayerAnswer): void;
};

// A large file is read in two parts at once, the second by a worker of its own, where workers can start workers.
const index = new LayerFeatureIndex({ secondPart: typeof Worker === 'undefined' ? null : secondPartWorker });
let queue: Promise<void> = Promise.resolve();

async function answer(request: LayerRequest): Promise<LayerAnswer | null> {
  const seq = request.seq;
  switch (request.type) {
    case 'add':
      return { seq, type: 'added', ok: await index.add(request.id, request.source) };
    case 'remove':
      index.remove(request.ids);
      return { seq, type: 'removed' };
    case 'hits':
      return { seq, type: 'hits', hits: index.hits(request.position, request.ids) };
    case 'search':
      // The search folds texts with the text core, loaded with the first search.
      await loadTextCore();
      return { seq, type: 'search', results: index.search(request.text, request.layers, request.limit) };
    case 'read':
    case 'convert':
    case 'gridStats':
    case 'drop':
      return null;
  }
}

/** The sentence of a refusal of geojson.ts; anything else travels as no sentence at all. */
const refusal = (e: unknown) => (e instanceof GeoJsonError ? e.message : '');

/** What a read tells the page as it goes: its progress and, before its answer, what the file is and the statistics. */
function readListener(seq: number): ReadListener {
  return {
    progress: (phase, fraction) => scope.postMessage({ seq, type: 'progress', phase, fraction: Math.max(0, Math.min(1, fraction)) }),
    stats: (stats) => scope.postMessage({ seq, type: 'stats', stats }),
    source: (info) => scope.postMessage({ seq, type: 'source', info }),
  };
}

/** The answer of a read: its stored form, the grids offered for it, or its refusal. */
function answerRead(seq: number, reading: Promise<LayerBody>): void {
  reading.then(
    (body) => scope.postMessage({ seq, type: 'read', body }),
    (e: unknown) =>
      scope.postMessage(
        e instanceof GridsOffered ? { seq, type: 'offer', message: e.message, offer: e.offer } : { seq, type: 'error', message: refusal(e) },
      ),
  );
}

/** A file arrives: read, validated and measured beside the order of the questions (see LayerFeatureIndex.read). */
function fileArrived(request: Extract<LayerRequest, { type: 'read' }>): void {
  answerRead(request.seq, index.read(request.seq, request, readListener(request.seq)));
}

/** A file refused with a grid offer is converted by the grid chosen, and answered as a read. */
function convertOffered(request: Extract<LayerRequest, { type: 'convert' }>): void {
  answerRead(request.seq, index.convert(request.seq, request.from, request.grid, readListener(request.seq)));
}

function gridStats(request: Extract<LayerRequest, { type: 'gridStats' }>): void {
  const seq = request.seq;
  index.gridStats(request.from, request.grid).then(
    (stats) => scope.postMessage({ seq, type: 'gridStats', stats }),
    (e: unknown) => scope.postMessage({ seq, type: 'error', message: refusal(e) }),
  );
}

scope.onmessage = (event) => {
  const request = event.data;
  if (request.type === 'read') return fileArrived(request);
  if (request.type === 'convert') return convertOffered(request);
  if (request.type === 'gridStats') return gridStats(request);
  if (request.type === 'drop') return index.dropRead(request.read);
  // The features of a read are taken as the layer is given, before any drop that follows can let them go.
  if (request.type === 'add') request.source = index.claim(request.source);
  queue = queue.then(() =>
    answer(request).then(
      (message) => {
        if (message) scope.postMessage(message);
      },
      (e: unknown) => scope.postMessage({ seq: request.seq, type: 'error', message: e instanceof Error ? e.message : String(e) }),
    ),
  );
};
