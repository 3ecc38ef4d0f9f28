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
import type { Feature, FeatureCollection } from './geojson';

/** Where a layer's features come from: the stored text, or features already in hand. */
export interface LayerFeatureSource {
  /** `{"type":"FeatureCollection","features":[…]}` as stored. */
  blob?: Blob;
  /** Number of features the stored text must hold. */
  count?: number;
  features?: Feature[];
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
  /** Takes (or replaces) a layer's features; resolves false when the stored text is damaged. */
  add(id: string, source: LayerFeatureSource): Promise<boolean>;
  /** Forgets these layers. */
  remove(ids: readonly string[]): Promise<void>;
  /** The polygons at a position: per layer, in the order given, its first few (see userHitsAt). */
  hits(position: Position, ids: readonly string[]): Promise<LayerHit[]>;
  /** The best `limit` features of these layers for a search text (see searchLocalLayers). */
  search(text: string, layers: readonly LayerSearchInfo[], limit: number): Promise<SearchResult[]>;
}

const DAMAGED = 'Dữ liệu lưu bị hỏng.';

/** The features of a stored text, checked against the count kept with it. */
export async function featuresOfSource(source: LayerFeatureSource): Promise<Feature[]> {
  if (source.features) return source.features;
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
  return {
    add: (id, source) => then(() => index.add(id, source)),
    remove: (ids) => then(() => index.remove(ids)),
    hits: (position, ids) => then(() => index.hits(position, ids)),
    search: (text, layers, limit) => then(() => index.search(text, layers, limit)),
  };
}
