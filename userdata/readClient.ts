// Reading a user's file where the user layers' features are held (their
// worker): progress as it goes, a cancel that stops it at once (nothing read
// so far is kept), and the refusals of geojson.ts as GeoJsonError failures,
// exactly as if the file had been read on the page. The features the read
// validated stay with their holder, so the layer added from the preview is
// given them without its file being parsed again.
import { GeoJsonError, MAX_IMPORT_BYTES, readGeoJsonFile, type ImportStats, type ReadableFile } from './geojson';
import { GridsOffered, type OfferedGrids } from './gridOffer';
import type { LayerBody } from './layerBody';
import { ReadStopped, type HeldRead, type ReadListener, type UserLayerFeatures } from './layerFeatures';
import type { FormatChoice, SourceInfo } from './formats/formatRead';
import type { CompanionFile, ReadPhase, ReadRequest } from './worker/protocol';

export type { ReadPhase } from './worker/protocol';

/**
 * What a successful read yields: the statistics, and the stored form of the
 * normalised collection, which is still being made when the statistics
 * arrive (it fails with ReadCancelled when the read is stopped).
 */
export interface ReadResult {
  stats: ImportStats;
  body: Promise<LayerBody>;
  /** The read's number with the holder: the source of the layer made from it (see LayerFeatureSource.read). */
  read: number;
  /** What a file in another format than GeoJSON is (format, encoding, layers, first names). */
  source?: SourceInfo;
}

/** What else a read of a file in another format is given: the files chosen with it, and the preview's picks. */
export interface ReadOptions {
  companions?: CompanionFile[];
  choice?: FormatChoice;
}

export interface ReadProgress {
  phase: ReadPhase;
  /** 0 to 1 over the whole read. */
  fraction: number;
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

/** What the page asks of the holder of the features about a file. */
export type FileHolder = Pick<UserLayerFeatures, 'read' | 'convert' | 'gridStats' | 'drop'>;

/**
 * A file refused for its coordinate system that some of our grids would
 * convert: the refusal's sentence (shown when the offer is declined), the
 * grids offered, and what can be asked of the file, which stays where it was
 * read until `drop`.
 */
export class ConvertibleRefusal extends GeoJsonError {
  constructor(
    message: string,
    readonly offer: OfferedGrids,
    private readonly holder: FileHolder,
    private readonly read: number,
  ) {
    super(message);
    this.name = 'ConvertibleRefusal';
  }

  /** The statistics of the file converted by the grid with key `grid`. */
  stats(grid: string): Promise<ImportStats> {
    return this.holder.gridStats(this.read, grid);
  }

  /** The file converted by the grid with key `grid`: a read of its own, with progress and stop, as readUserFile. */
  convert(grid: string, onProgress: (progress: ReadProgress) => void = () => {}, signal?: AbortSignal): Promise<ReadResult> {
    return follow((listener) => this.holder.convert(this.read, grid, listener), this.holder, onProgress, signal);
  }

  /** Lets the file go. */
  drop(): void {
    this.holder.drop(this.read);
  }
}

/**
 * Reads, validates and measures a file with the holder of the features.
 * Rejects with the GeoJsonError of the first rule the file breaks (a
 * ConvertibleRefusal when grids are offered for it), or with ReadCancelled
 * once `signal` aborts. An abort after the read also lets its features go
 * when no layer has taken them.
 */
export async function readUserFile(
  holder: FileHolder,
  file: ReadableFile | Blob,
  onProgress: (progress: ReadProgress) => void = () => {},
  signal?: AbortSignal,
  options: ReadOptions = {},
): Promise<ReadResult> {
  if (signal?.aborted) throw new ReadCancelled();
  let request: ReadRequest;
  if (typeof Blob !== 'undefined' && file instanceof Blob) {
    request = { file, size: file.size };
  } else if (!(file.size <= MAX_IMPORT_BYTES)) {
    // Refused by its size where it is read, before anything is read.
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
  }
  const name = (file as { name?: unknown }).name;
  if (typeof name === 'string') request.name = name;
  if (options.companions?.length) request.companions = options.companions;
  if (options.choice) request.choice = options.choice;
  return follow((listener) => holder.read(request, listener), holder, onProgress, signal);
}

/** Follows a read of the holder: progress until the statistics, which resolve it; an abort stops it. */
function follow(
  start: (listener: ReadListener) => HeldRead,
  holder: FileHolder,
  onProgress: (progress: ReadProgress) => void,
  signal?: AbortSignal,
): Promise<ReadResult> {
  if (signal?.aborted) return Promise.reject(new ReadCancelled());
  return new Promise<ReadResult>((resolve, reject) => {
    let stats: ImportStats | null = null;
    let source: SourceInfo | undefined;
    let stopped = false;
    const reading = start({
      progress(phase, fraction) {
        if (!stats && !stopped) onProgress({ phase, fraction: overallFraction(phase, fraction) });
      },
      source(info) {
        source = info;
      },
      stats(value) {
        if (stopped || stats) return;
        stats = value;
        resolve(source ? { stats, body, read: reading.key, source } : { stats, body, read: reading.key });
      },
    });
    const onAbort = () => {
      stopped = true;
      reading.drop();
      reject(new ReadCancelled());
    };
    const body = reading.body.then(
      (value) => {
        if (stopped) throw new ReadCancelled();
        // When the stored form was ready, on the page's timeline (developer tools, benchmarks).
        globalThis.performance?.mark?.('ordavia:stored-form');
        return value;
      },
      (e: unknown) => {
        signal?.removeEventListener('abort', onAbort);
        const failure =
          stopped || e instanceof ReadStopped
            ? new ReadCancelled()
            : e instanceof GridsOffered
              ? new ConvertibleRefusal(e.message, e.offer, holder, reading.key)
              : e instanceof GeoJsonError
                ? e
                : new GeoJsonError('');
        if (!stats) reject(failure);
        // An offer that came when nobody waits for it any more lets its file go.
        else if (failure instanceof ConvertibleRefusal) failure.drop();
        throw failure;
      },
    );
    // A body nobody waits for (the preview was dropped) fails quietly.
    body.catch(() => {});
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}
