// The worker holding the user layers' features: it reads a layer's stored
// text itself (or takes the features it is given), keeps the point index and
// the search texts, and answers the page's questions in the order they came,
// so a question asked right after a layer was given waits for that layer.
import { loadTextCore } from '../../search/text';
import { LayerFeatureIndex } from '../layerFeatures';
import type { LayerAnswer, LayerRequest } from './layerProtocol';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<LayerRequest>) => void) | null;
  postMessage(message: LayerAnswer): void;
};

const index = new LayerFeatureIndex();
let queue: Promise<void> = Promise.resolve();

async function answer(request: LayerRequest): Promise<LayerAnswer> {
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
  }
}

scope.onmessage = (event) => {
  const request = event.data;
  queue = queue.then(() =>
    answer(request).then(
      (message) => scope.postMessage(message),
      (e: unknown) => scope.postMessage({ seq: request.seq, type: 'error', message: e instanceof Error ? e.message : String(e) }),
    ),
  );
};
