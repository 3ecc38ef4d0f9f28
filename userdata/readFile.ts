// Reading a user's GeoJSON file where its features are to be kept (the
// worker holding the user layers, or the page where there are no workers):
// the bytes as a stream (so the page can show how far it got), then the rules
// of geojson.ts (size, UTF-8, JSON, validation) and the statistics, which are
// handed over at once, and finally the stored form of the normalised
// collection. `live` is asked between the steps and throws once the read is
// no longer wanted.
//
// A large collection is read in two parts at once when a second reader is
// at hand (see splitRead.ts): the statistics, and every refusal, are those
// of a read of the whole. A refusal for the coordinate system alone comes
// with the parsed file (CoordinateRefusal), for the grid offer (gridOffer.ts).
import {
  GeoJsonError,
  MAX_IMPORT_BYTES,
  MAX_JSON_DEPTH,
  computeImportStats,
  isCoordinateSystemRefusal,
  notJsonError,
  parseGeoJsonFile,
  validateFeatures,
  validateGeoJson,
  type Feature,
  type ImportStats,
} from './geojson';
import type { SourceInfo } from './formats/formatRead';
import { encodeBody, joinBodies, type LayerBody } from './layerBody';
import { CollectionScan, joinParts, planCut, readPart, type SecondPart } from './splitRead';
import type { ReadPhase, ReadRequest } from './worker/protocol';

const READ_SLICE_BYTES = 4 * 1024 * 1024;

/**
 * The first part's share of the features array. Both parts start once the
 * bytes are read and scanned, and do the same work per byte, so each takes
 * half (under heavy load a larger second part made this worker wait longer).
 */
const FIRST_PART_SHARE = 0.5;

/** Smallest file read in two parts: below it a second reader's start costs more than it saves. */
export const SPLIT_MIN_BYTES = 4 * 1024 * 1024;

export interface ReadSteps {
  progress(phase: ReadPhase, fraction: number): void;
  stats(stats: ImportStats): void;
  /** Throws when the read was stopped. */
  live(): void;
}

export interface SplitOptions {
  /** Makes the reader of a second part, or null where there is none. */
  secondPart: (() => SecondPart) | null;
  /** Smallest file read in two parts (SPLIT_MIN_BYTES unless given). */
  minBytes?: number;
}

/** Least progress between two reports of the read, so a stream of small chunks sends few messages. */
const PROGRESS_STEP = 0.01;

/**
 * The bytes of a Blob, read as a stream with progress (in Chromium three
 * times sooner than slice after slice); `onChunk` is told how far they are
 * in as each chunk arrives.
 */
export async function readBytes(file: Blob, steps: Pick<ReadSteps, 'live' | 'progress'>, onChunk?: (bytes: Uint8Array, end: number) => void): Promise<Uint8Array> {
  const bytes = new Uint8Array(file.size);
  let at = 0;
  let shown = 0;
  const took = (piece: Uint8Array) => {
    steps.live();
    const fits = piece.subarray(0, bytes.length - at);
    bytes.set(fits, at);
    at += fits.length;
    onChunk?.(bytes, at);
    const fraction = bytes.length ? at / bytes.length : 1;
    if (fraction - shown >= PROGRESS_STEP || fraction === 1) {
      shown = fraction;
      steps.progress('read', fraction);
    }
  };
  if (typeof file.stream === 'function') {
    const reader = file.stream().getReader();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        took(value);
      }
    } finally {
      reader.cancel().catch(() => {});
    }
  } else {
    for (let from = 0; from < file.size; from += READ_SLICE_BYTES) {
      took(new Uint8Array(await file.slice(from, from + READ_SLICE_BYTES).arrayBuffer()));
    }
  }
  return at === bytes.length ? bytes : bytes.subarray(0, at);
}

/**
 * What a read yields: the stored form of the normalised collection, and its
 * features, which may still be being made (after the stored form is handed
 * over) and then fail with ReadStopped once the read is dropped.
 */
export interface LayerFileRead {
  body: LayerBody;
  features: Feature[] | Promise<Feature[]>;
}

/**
 * A refusal for the coordinate system alone (see isCoordinateSystemRefusal),
 * with the parsed file, for a second look at its coordinates where it was
 * read; for a file in another format, with what the preview shows of it.
 */
export class CoordinateRefusal extends GeoJsonError {
  constructor(
    message: string,
    readonly value: unknown,
    readonly source?: SourceInfo,
  ) {
    super(message);
    this.name = 'CoordinateRefusal';
  }
}

/** Validates a parsed file; a refusal for its coordinate system keeps the value (CoordinateRefusal). */
function validateKeeping(value: unknown) {
  try {
    return validateGeoJson(value);
  } catch (e) {
    if (e instanceof GeoJsonError && isCoordinateSystemRefusal(e)) throw new CoordinateRefusal(e.message, value);
    throw e;
  }
}

/** Resolves after the current task, so work queued behind it (a message) goes first. */
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export async function readLayerFile(
  request: ReadRequest,
  steps: ReadSteps,
  split: SplitOptions = { secondPart: null },
): Promise<LayerFileRead> {
  const { file } = request;
  // Whichever is larger refuses the file before anything is read.
  const size = Math.max(request.size, file instanceof Blob ? file.size : file.byteLength);
  const splits = split.secondPart !== null && size <= MAX_IMPORT_BYTES && size >= (split.minBytes ?? SPLIT_MIN_BYTES);
  // The second reader starts while the bytes are read, and the nesting pass runs on each chunk as it comes.
  let second: SecondPart | null = null;
  try {
    if (splits) second = split.secondPart!();
  } catch {
    // No second reader where no worker can be started: the file is read whole.
  }
  if (!second) return readWhole(size, file instanceof Blob ? () => readBytes(file, steps) : async () => new Uint8Array(file), steps);
  try {
    let scan: CollectionScan | null = null;
    const scanned = (bytes: Uint8Array, end: number) => {
      scan ??= new CollectionScan(bytes, MAX_JSON_DEPTH);
      scan.scanTo(end);
    };
    let bytes: Uint8Array;
    if (file instanceof Blob) {
      try {
        bytes = await readBytes(file, steps, scanned);
      } catch {
        // A file that cannot be read fails as in a read of the whole.
        throw notJsonError();
      }
    } else {
      bytes = new Uint8Array(file);
      steps.progress('read', 1);
    }
    scanned(bytes, bytes.length);
    const plan = planCut(bytes, scan!, FIRST_PART_SHARE);
    steps.live();
    if (!plan) {
      second.stop();
      return await readWhole(size, async () => bytes, steps);
    }
    const secondRead = second.read(bytes.subarray(...plan.second), plan.firstCount);
    // A part that fails to be read at all (its worker failed) fails the read once the first part is done.
    secondRead.catch(() => {});
    // A message to a worker started here is handed over only once this
    // worker is free again: the first part is read once the second reader
    // has taken its part, or the two would run one after the other. A reader
    // that fails before it takes its part (its script did not load) leaves
    // the file to be read whole here.
    if (!(await second.begun().then(() => true, () => false))) {
      second.stop();
      return await readWhole(size, async () => bytes, steps);
    }
    steps.live();
    const first = readPart(bytes.subarray(...plan.first), 0);
    steps.live();
    steps.progress('check', 0.5);
    let stats: ImportStats;
    try {
      stats = joinParts(first.outcome, await secondRead);
    } catch (e) {
      // The parts are JSON, so the whole is: parsed here for a second look at its coordinates.
      if (e instanceof GeoJsonError && isCoordinateSystemRefusal(e)) {
        steps.live();
        throw new CoordinateRefusal(e.message, JSON.parse(new TextDecoder('utf-8').decode(bytes)) as unknown);
      }
      throw e;
    }
    steps.live();
    steps.stats(stats);

    const firstFeatures = first.features!;
    const secondText = second.text();
    secondText.catch(() => {});
    const firstBody = encodeBody({ type: 'FeatureCollection', features: firstFeatures }, (done) =>
      steps.progress('store', done / stats.count),
    );
    steps.live();
    const body = joinBodies(firstBody, await second.body());
    // The text came before the stored form; the second reader is done (ended below, as the read returns).
    const text = await secondText;
    steps.live();
    // The second part's features are parsed again here from its text, after
    // the stored form is handed over: copying them from their reader costs more.
    const features = nextTask().then(() => {
      steps.live();
      return firstFeatures.concat(validateFeatures(JSON.parse(text) as unknown[], plan.firstCount));
    });
    features.catch(() => {});
    return { body, features };
  } finally {
    second.stop();
  }
}

/**
 * The file read whole: its bytes, the rules of geojson.ts, the statistics,
 * then the stored form. A refusal for the coordinate system keeps the parsed
 * value (CoordinateRefusal).
 */
async function readWhole(size: number, read: () => Promise<Uint8Array>, steps: ReadSteps): Promise<LayerFileRead> {
  const value = await parseGeoJsonFile({
    size,
    async arrayBuffer() {
      const bytes = await read();
      steps.progress('read', 1);
      return bytes.byteLength === bytes.buffer.byteLength ? (bytes.buffer as ArrayBuffer) : bytes.slice().buffer;
    },
  });
  steps.live();
  const collection = validateKeeping(value);
  steps.progress('check', 0.5);
  // The preview needs only the statistics; the stored form follows.
  steps.stats(computeImportStats(collection));
  steps.live();
  const total = collection.features.length;
  const body = encodeBody(collection, (done) => steps.progress('store', total ? done / total : 1));
  return { features: collection.features, body };
}
