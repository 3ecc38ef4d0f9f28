// Reads the second part of a large file while the worker holding the user
// layers' features reads the first (see splitRead.ts): decodes, parses,
// validates and measures it, then hands back its text and the stored form of
// its features. One part per worker; the holder ends it when done.
import { encodeBody } from '../layerBody';
import { readPart } from '../splitRead';
import type { PartAnswer, PartRequest } from './partProtocol';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<PartRequest>) => void) | null;
  postMessage(message: PartAnswer, transfer?: Transferable[]): void;
};

scope.onmessage = (event) => {
  const { bytes, offset } = event.data;
  scope.postMessage({ type: 'begun' });
  // The message leaves once this worker is free: the part is read in the next task.
  setTimeout(() => read(bytes, offset), 0);
};

function read(bytes: ArrayBuffer, offset: number): void {
  const { outcome, features, text } = readPart(new Uint8Array(bytes), offset);
  // The statistics' own arrays move; they are not needed here any more.
  scope.postMessage({ type: 'outcome', outcome }, outcome.kind === 'read' ? [outcome.stats.areas.buffer, outcome.stats.lengths.buffer] : []);
  if (!features || text === undefined) return;
  scope.postMessage({ type: 'text', text });
  scope.postMessage({ type: 'body', body: encodeBody({ type: 'FeatureCollection', features }) });
}
