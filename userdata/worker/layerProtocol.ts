// Messages between the page and the worker holding the user layers' features.
import type { Position } from '../../map/geometry';
import type { SearchResult } from '../../search/text';
import type { LayerFeatureSource, LayerHit, LayerSearchInfo } from '../layerFeatures';

/** Page → worker; each request carries a number its answer repeats. */
export type LayerRequest = { seq: number } & (
  | { type: 'add'; id: string; source: LayerFeatureSource }
  | { type: 'remove'; ids: readonly string[] }
  | { type: 'hits'; position: Position; ids: readonly string[] }
  | { type: 'search'; text: string; layers: readonly LayerSearchInfo[]; limit: number }
);

/** Worker → page. */
export type LayerAnswer = { seq: number } & (
  | { type: 'added'; ok: boolean }
  | { type: 'removed' }
  | { type: 'hits'; hits: LayerHit[] }
  | { type: 'search'; results: SearchResult[] }
  | { type: 'error'; message: string }
);
