// The worker that reads a user's GeoJSON file away from the page: the bytes
// in slices (so the page can show how far it got), then the rules of
// geojson.ts (size, UTF-8, JSON, validation) and the statistics, which are
// sent at once, and finally the stored form of the normalised collection.
// The page cancels by ending the worker.
import { GeoJsonError, computeImportStats, readGeoJsonFile } from '../geojson';
import { encodeBody } from '../layerBody';
import type { ReadMessage, ReadPhase, ReadRequest } from './protocol';

const READ_SLICE_BYTES = 4 * 1024 * 1024;

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ReadRequest>) => void) | null;
  postMessage(message: ReadMessage): void;
};

function progress(phase: ReadPhase, fraction: number): void {
  scope.postMessage({ type: 'progress', phase, fraction: Math.max(0, Math.min(1, fraction)) });
}

/** The bytes of a Blob, read slice by slice with progress. */
async function readBytes(file: Blob): Promise<ArrayBuffer> {
  const bytes = new Uint8Array(file.size);
  for (let at = 0; at < file.size; at += READ_SLICE_BYTES) {
    const piece = new Uint8Array(await file.slice(at, at + READ_SLICE_BYTES).arrayBuffer());
    bytes.set(piece, at);
    progress('read', (at + piece.length) / file.size);
  }
  return bytes.buffer;
}

async function handle(request: ReadRequest): Promise<ReadMessage> {
  const { file, size } = request;
  const collection = await readGeoJsonFile({
    // Whichever is larger refuses the file before anything is read.
    size: Math.max(size, file instanceof Blob ? file.size : file.byteLength),
    async arrayBuffer() {
      if (file instanceof Blob) return readBytes(file);
      progress('read', 1);
      return file;
    },
  });
  progress('check', 0.5);
  // The preview needs only the statistics; the stored form follows.
  scope.postMessage({ type: 'stats', stats: computeImportStats(collection) });
  const total = collection.features.length;
  const body = encodeBody(collection, (done) => progress('store', total ? done / total : 1));
  return { type: 'done', body };
}

scope.onmessage = (event) => {
  handle(event.data).then(
    (message) => scope.postMessage(message),
    (e: unknown) => {
      const message = e instanceof GeoJsonError ? e.message : '';
      scope.postMessage({ type: 'error', message });
    },
  );
};
