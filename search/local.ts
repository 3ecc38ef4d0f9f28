// Search over the features of the loaded reference layers and the user's own
// layers. Folded texts are computed once per collection and kept while the
// collection lives, so typing does not refold a large layer on every key.
import { CATALOG } from '../layers/catalog';
import { featuresBounds, representativePoint } from '../map/geometry';
import { featureName, type Feature, type FeatureCollection } from '../userdata/geojson';
import { fold, type SearchResult } from './text';

/** What the local search takes of a user layer. */
export interface UserLayerSearchInfo {
  id: string;
  title: string;
  fileName: string;
  sourceNote: string;
  data?: FeatureCollection;
}

export interface LayerSearchSource {
  layerId: string;
  layerTitle: string;
  verifiedSource: boolean;
  source: string;
  data: FeatureCollection;
}

interface FoldedFeature {
  /** featureName with an empty fallback. */
  name: string;
  foldedName: string;
  haystack: string;
}

const foldedCache = new WeakMap<FeatureCollection, FoldedFeature[]>();

function foldFeature(feature: Feature): FoldedFeature {
  const name = featureName(feature, '');
  const texts = [name];
  for (const value of Object.values(feature.properties ?? {})) {
    if (typeof value === 'string') texts.push(value);
  }
  return { name, foldedName: fold(name), haystack: fold(texts.join(' ')) };
}

function foldedFeatures(data: FeatureCollection): FoldedFeature[] {
  let folded = foldedCache.get(data);
  if (!folded) {
    folded = data.features.map(foldFeature);
    foldedCache.set(data, folded);
  }
  return folded;
}

/** Features of `sources` whose folded texts hold every token of `text`, best first. */
export function searchLocalLayers(text: string, sources: readonly LayerSearchSource[], limit = 20): SearchResult[] {
  const q = fold(text);
  if (q === '') return [];
  const tokens = q.split(' ');
  const found: SearchResult[] = [];
  for (const src of sources) {
    const folded = foldedFeatures(src.data);
    src.data.features.forEach((feature, j) => {
      const f = folded[j];
      if (!tokens.every((t) => f.haystack.includes(t))) return;
      const point = representativePoint(feature.geometry);
      if (!point) return;
      const isPoint = feature.geometry?.type === 'Point';
      const bbox = isPoint ? undefined : featuresBounds([feature]);
      const base = f.foldedName === q ? 30 : f.foldedName.startsWith(q) ? 20 : 10;
      const result: SearchResult = {
        id: `local:${src.layerId}:${j}`,
        title: f.name !== '' ? f.name : `Đối tượng ${j + 1}`,
        subtitle: src.layerTitle,
        kind: 'feature',
        lon: point[0],
        lat: point[1],
        confidence: src.verifiedSource ? (isPoint ? 'exact' : 'approx') : 'unverified',
        note: src.verifiedSource ? `Theo ${src.source}.` : 'Dữ liệu tự nhập, chưa xác minh nguồn.',
        source: src.source,
        score: base + (src.verifiedSource ? 2 : 0),
      };
      if (bbox) result.bbox = bbox;
      found.push(result);
    });
  }
  // Array.prototype.sort is stable: equal scores keep their found order.
  return found.sort((a, b) => b.score - a.score).slice(0, limit);
}

/**
 * The best `limit` of two searches' results, as if their sources had been
 * searched together (`first`'s before `second`'s): each list is already in
 * that order and holds its own best `limit`, and the sort is stable.
 */
export function mergeLocalResults(first: readonly SearchResult[], second: readonly SearchResult[], limit: number): SearchResult[] {
  return [...first, ...second].sort((a, b) => b.score - a.score).slice(0, limit);
}

/**
 * The sources offered to the local search: loaded catalog layers with shipped
 * data (wards excepted: they are searched through the gazetteer), in catalog
 * order, then the user's layers in list order.
 */
export function buildLayerSources(
  refData: Readonly<Record<string, FeatureCollection>>,
  userLayers: readonly UserLayerSearchInfo[],
): LayerSearchSource[] {
  const sources: LayerSearchSource[] = [];
  for (const layer of CATALOG) {
    const data = refData[layer.id];
    if (layer.dataStatus !== 'available' || layer.id === 'dia-gioi-xa' || !data) continue;
    sources.push({ layerId: layer.id, layerTitle: layer.title, verifiedSource: true, source: layer.source.name, data });
  }
  for (const user of userLayers) {
    // A layer whose features are still being rebuilt is searched once they are.
    if (!user.data) continue;
    sources.push({
      layerId: `user-${user.id}`,
      layerTitle: user.title,
      verifiedSource: false,
      source: user.sourceNote.trim() !== '' ? user.sourceNote : user.fileName,
      data: user.data,
    });
  }
  return sources;
}
