// The features of the user layers, kept away from the page. One holder (a
// LayerFeatureIndex) keeps each layer's features with the point index and the
// folded search texts built over them; it lives in a worker of its own
// (userdata/worker/layerWorker.ts), and the page asks it, asynchronously, for
// the polygons at a clicked point and for the features a search text names.
// Where there are no workers (unit tests under node) the same holder runs in
// the page's own thread behind the same asynchronous interface.
import { userHitsAt } from '../layers/pointInfo';
import type { Position } from '../map/geometry';
import { searchLocalLayers, type LayerSearchSource } from '../search/local';
import type { SearchResult } from '../search/text';
import { GeoJsonError, type Feature, type FeatureCollection, type ImportStats } from './geojson';
import { GridsOffered, convertOffered, gridStats, offerGrids } from './gridOffer';
import type { LayerBody } from './layerBody';
import { CoordinateRefusal, readLayerFile, type LayerFileRead, type SplitOptions } from './readFile';
import type { SourceInfo } from './formats/formatRead';
import { mayBeForeign } from './formats/fileKinds';
import type { ReadPhase, ReadRequest } from './worker/protocol';

/** Where a layer's features come from: the stored text, or features already in hand. */
export interface LayerFeatureSource {
  /** `{"type":"FeatureCollection","features":[…]}` as stored. */
  blob?: Blob;
  /** Number of features the stored text must hold. */
  count?: number;
  features?: Feature[];
  /**
   * The read of the file this layer comes from: its validated features are
   * taken from the holder when it still has them, else the stored text is read.
   */
  read?: number;
  /**
   * Set by the holder itself (never sent): the features of the read this
   * layer comes from, still being made; when they fail, the stored text is read.
   */
  taken?: Promise<Feature[]>;
}

/** What a read tells its caller before it is done. */
export interface ReadListener {
  progress(phase: ReadPhase, fraction: number): void;
  stats(stats: ImportStats): void;
  /** What a file in another format than GeoJSON is, told just before its statistics. */
  source?(info: SourceInfo): void;
}

/** The failure of a read that was stopped. */
export class ReadStopped extends Error {
  constructor() {
    super('');
    this.name = 'ReadStopped';
  }
}

/** One imported feature at a point. */
export interface LayerHit {
  layerId: string;
  feature: Feature;
}

/** What the search needs to know of a user layer besides its features (they may change after import). */
export interface LayerSearchInfo {
  id: string;
  title: string;
  /** Shown as the result's source: the layer's source note, else its file name. */
  source: string;
}

/** Asked of the holder of the features. */
export interface UserLayerFeatures {
  /**
   * Reads a file where the features are kept (see LayerFeatureIndex.read):
   * `key` is what a layer built from it gives as its source's `read`; `drop`
   * stops the read, or lets its features go when no layer took them.
   */
  read(file: ReadRequest, listener: ReadListener): HeldRead;
  /**
   * Converts the file of the read `from`, refused with a GridsOffered, by the
   * grid with key `grid`: a read of its own, as `read` (see LayerFeatureIndex.convert).
   */
  convert(from: number, grid: string, listener: ReadListener): HeldRead;
  /** The statistics of the file of the read `from` (refused with a GridsOffered) converted by the grid with key `grid`. */
  gridStats(from: number, grid: string): Promise<ImportStats>;
  /** Stops the read numbered `read`, or lets go what it left (its features, an offered file). */
  drop(read: number): void;
  /** Takes (or replaces) a layer's features; resolves false when the stored text is damaged. */
  add(id: string, source: LayerFeatureSource): Promise<boolean>;
  /** Forgets these layers. */
  remove(ids: readonly string[]): Promise<void>;
  /** The polygons at a position: per layer, in the order given, its first few (see userHitsAt). */
  hits(position: Position, ids: readonly string[]): Promise<LayerHit[]>;
  /** The best `limit` features of these layers for a search text (see searchLocalLayers). */
  search(text: string, layers: readonly LayerSearchInfo[], limit: number): Promise<SearchResult[]>;
}

/** A read going on where the features are held: its number, the stored form it will give, and its stop. */
export interface HeldRead {
  key: number;
  body: Promise<LayerBody>;
  drop(): void;
}

const DAMAGED = 'Dữ liệu lưu bị hỏng.';

/** The features of a stored text, checked against the count kept with it. */
export async function featuresOfSource(source: LayerFeatureSource): Promise<Feature[]> {
  if (source.features) return source.features;
  if (source.taken) {
    const taken = await source.taken.catch(() => null);
    if (taken && (source.count === undefined || taken.length === source.count)) return taken;
  }
  if (!source.blob) return [];
  const parsed: unknown = JSON.parse(await source.blob.text());
  const features = (parsed as Partial<FeatureCollection> | null)?.features;
  if (!Array.isArray(features)) throw new Error(DAMAGED);
  if (source.count !== undefined && features.length !== source.count) throw new Error(DAMAGED);
  return features;
}

/** The holder itself: plain synchronous queries over the layers it was given. */
export class LayerFeatureIndex {
  private readonly layers = new Map<string, FeatureCollection>();
  /**
   * Reads of files by their key: the validated features once done (null
   * while reading, a promise while the last of them are still being made).
   */
  private readonly reads = new Map<number, Feature[] | Promise<Feature[]> | null>();
  /** Reads whose features a layer took while they were still being made. */
  private readonly taken = new Set<number>();
  /** The parsed files of reads refused with a grid offer, by the read's key, until dropped. */
  private readonly offered = new Map<number, { value: unknown; source?: SourceInfo }>();

  /** `split`: how large files are read in two parts at once (by default they are read whole). */
  constructor(private readonly split: SplitOptions = { secondPart: null }) {}

  /**
   * Reads, validates and measures a file (see readLayerFile) and keeps its
   * features under `key` until a layer takes them or the read is dropped.
   * Rejects with the GeoJsonError of the first rule the file breaks.
   */
  async read(key: number, request: ReadRequest, listener: ReadListener): Promise<LayerBody> {
    return this.keep(key, async (live) => {
      const steps = { progress: listener.progress, stats: listener.stats, source: listener.source, live };
      try {
        // A file in another format is turned into a collection first (by code loaded for it); GeoJSON is read as it is.
        const foreign = mayBeForeign(request.name) ? await import('./formats/readForeign') : null;
        const format = foreign ? await foreign.requestFormat(request) : null;
        return foreign && format ? await foreign.readForeignFile(request, format, steps) : await readLayerFile(request, steps, this.split);
      } catch (e) {
        if (!(e instanceof CoordinateRefusal)) throw e;
        // Refused for its coordinate system: the grids that would place it in the city are offered instead.
        const pause = () => new Promise<void>((resolve) => setTimeout(resolve, 0)).then(live);
        const offer = await offerGrids(e.value, pause);
        live();
        if (!offer) throw new GeoJsonError(e.message);
        this.offered.set(key, { value: e.value, source: e.source });
        throw new GridsOffered(e.message, offer);
      }
    });
  }

  /**
   * Converts the file of the read `from` (refused with a GridsOffered, not
   * dropped since) by the grid with key `grid`, validates, measures and
   * stores it (see convertOffered) and keeps its features under `key` as a
   * read does.
   */
  async convert(key: number, from: number, grid: string, listener: ReadListener): Promise<LayerBody> {
    const offered = this.offered.get(from);
    return this.keep(key, (live) => {
      if (offered === undefined) throw new GeoJsonError('');
      // A file in another format is shown as read, now converted from the grid chosen.
      if (offered.source) listener.source?.({ ...offered.source, chosenGrid: grid });
      return convertOffered(offered.value, grid, { progress: listener.progress, stats: listener.stats, live });
    });
  }

  /** The statistics of the file of the read `from` (refused with a GridsOffered) converted by the grid with key `grid`. */
  gridStats(from: number, grid: string): Promise<ImportStats> {
    const offered = this.offered.get(from);
    if (offered === undefined) return Promise.reject(new GeoJsonError(''));
    return gridStats(offered.value, grid);
  }

  /** Runs a read under `key` and keeps its features until a layer takes them or the read is dropped. */
  private async keep(key: number, run: (live: () => void) => Promise<LayerFileRead>): Promise<LayerBody> {
    this.reads.set(key, null);
    const live = () => {
      if (!this.reads.has(key) && !this.taken.has(key)) throw new ReadStopped();
    };
    try {
      const { features, body } = await run(live);
      live();
      this.reads.set(key, features);
      if (features instanceof Promise) {
        features
          .then(
            (done) => {
              if (this.reads.get(key) === features) this.reads.set(key, done);
            },
            () => {
              if (this.reads.get(key) === features) this.reads.delete(key);
            },
          )
          .finally(() => this.taken.delete(key));
      }
      return body;
    } catch (e) {
      this.reads.delete(key);
      throw e;
    }
  }

  /** Forgets a read: one still going stops at its next step, and its features are never kept. */
  dropRead(key: number): void {
    this.reads.delete(key);
    this.offered.delete(key);
  }

  /**
   * The source a layer is to be built from: the features of its finished read
   * when they are still here (taken, so the read is not held twice), else the
   * source as given.
   */
  claim(source: LayerFeatureSource): LayerFeatureSource {
    if (source.read === undefined) return source;
    const features = this.reads.get(source.read);
    this.reads.delete(source.read);
    const { read: _read, ...rest } = source;
    if (!features) return rest;
    if (features instanceof Promise) {
      this.taken.add(source.read);
      return { ...rest, taken: features };
    }
    if (source.count !== undefined && features.length !== source.count) return rest;
    return { features };
  }

  /** Takes a layer's features; false (and the layer forgotten) when its stored text is damaged. */
  async add(id: string, source: LayerFeatureSource): Promise<boolean> {
    try {
      const features = await featuresOfSource(source);
      this.layers.set(id, { type: 'FeatureCollection', features });
      return true;
    } catch {
      this.layers.delete(id);
      return false;
    }
  }

  remove(ids: readonly string[]): void {
    for (const id of ids) this.layers.delete(id);
  }

  has(id: string): boolean {
    return this.layers.has(id);
  }

  hits(position: Position, ids: readonly string[]): LayerHit[] {
    const layers = ids.map((id) => ({ id, data: this.layers.get(id) }));
    return userHitsAt(position, layers).map(({ layer, feature }) => ({ layerId: layer.id, feature }));
  }

  search(text: string, layers: readonly LayerSearchInfo[], limit: number): SearchResult[] {
    const sources: LayerSearchSource[] = [];
    for (const layer of layers) {
      const data = this.layers.get(layer.id);
      if (!data) continue;
      sources.push({ layerId: `user-${layer.id}`, layerTitle: layer.title, verifiedSource: false, source: layer.source, data });
    }
    return searchLocalLayers(text, sources, limit);
  }
}

/** The holder in the page's own thread, answering in the order asked like the worker does. */
export function inPageLayerFeatures(index = new LayerFeatureIndex()): UserLayerFeatures {
  let queue: Promise<unknown> = Promise.resolve();
  const then = <T>(fn: () => T | Promise<T>): Promise<T> => {
    const step = queue.then(fn);
    queue = step.catch(() => {});
    return step;
  };
  let reads = 0;
  return {
    read(file, listener) {
      const key = ++reads;
      return { key, body: index.read(key, file, listener), drop: () => index.dropRead(key) };
    },
    convert(from, grid, listener) {
      const key = ++reads;
      return { key, body: index.convert(key, from, grid, listener), drop: () => index.dropRead(key) };
    },
    gridStats: (from, grid) => index.gridStats(from, grid),
    drop: (key) => index.dropRead(key),
    add: (id, source) => {
      // Taken at once, as the worker takes it when the request arrives.
      const claimed = index.claim(source);
      return then(() => index.add(id, claimed));
    },
    remove: (ids) => then(() => index.remove(ids)),
    hits: (position, ids) => then(() => index.hits(position, ids)),
    search: (text, layers, limit) => then(() => index.search(text, layers, limit)),
  };
}
