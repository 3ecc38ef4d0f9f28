// Reading a user's GeoJSON file where its features are to be kept (the
// worker holding the user layers, or the page where there are no workers):
// the bytes in slices (so the page can show how far it got), then the rules
// of geojson.ts (size, UTF-8, JSON, validation) and the statistics, which are
// handed over at once, and finally the stored form of the normalised
// collection. `live` is asked between the steps and throws once the read is
// no longer wanted.
import { computeImportStats, readGeoJsonFile, type FeatureCollection, type ImportStats } from './geojson';
import { encodeBody, type LayerBody } from './layerBody';
import type { ReadPhase, ReadRequest } from './worker/protocol';

const READ_SLICE_BYTES = 4 * 1024 * 1024;

export interface ReadSteps {
  progress(phase: ReadPhase, fraction: number): void;
  stats(stats: ImportStats): void;
  /** Throws when the read was stopped. */
  live(): void;
}

/** The bytes of a Blob, read slice by slice with progress. */
async function readBytes(file: Blob, steps: ReadSteps): Promise<ArrayBuffer> {
  const bytes = new Uint8Array(file.size);
  for (let at = 0; at < file.size; at += READ_SLICE_BYTES) {
    const piece = new Uint8Array(await file.slice(at, at + READ_SLICE_BYTES).arrayBuffer());
    steps.live();
    bytes.set(piece, at);
    steps.progress('read', (at + piece.length) / file.size);
  }
  return bytes.buffer;
}

export async function readLayerFile(
  request: ReadRequest,
  steps: ReadSteps,
): Promise<{ collection: FeatureCollection; body: LayerBody }> {
  const { file, size } = request;
  const collection = await readGeoJsonFile({
    // Whichever is larger refuses the file before anything is read.
    size: Math.max(size, file instanceof Blob ? file.size : file.byteLength),
    async arrayBuffer() {
      if (file instanceof Blob) return readBytes(file, steps);
      steps.progress('read', 1);
      return file;
    },
  });
  steps.live();
  steps.progress('check', 0.5);
  // The preview needs only the statistics; the stored form follows.
  steps.stats(computeImportStats(collection));
  steps.live();
  const total = collection.features.length;
  const body = encodeBody(collection, (done) => steps.progress('store', total ? done / total : 1));
  return { collection, body };
}
