// Messages between the page and the worker holding the user layers' features.
import type { Position } from '../../map/geometry';
import type { SearchResult } from '../../search/text';
import type { SourceInfo } from '../formats/formatRead';
import type { ImportStats } from '../geojson';
import type { LayerBody } from '../layerBody';
import type { LayerFeatureSource, LayerHit, LayerSearchInfo } from '../layerFeatures';
import type { ReadPhase, ReadRequest } from './protocol';

/** Page → worker; each request carries a number its answer repeats. */
export type LayerRequest = { seq: number } & (
  | { type: 'add'; id: string; source: LayerFeatureSource }
  | { type: 'remove'; ids: readonly string[] }
  | { type: 'hits'; position: Position; ids: readonly string[] }
  | { type: 'search'; text: string; layers: readonly LayerSearchInfo[]; limit: number }
  /** Reads a file; its features are kept under `seq` for the layer made from it. */
  | ({ type: 'read' } & ReadRequest)
  /** Stops the read numbered `read`, or lets its features go (no answer). */
  | { type: 'drop'; read: number }
);

/** Worker → page. */
export type LayerAnswer = { seq: number } & (
  | { type: 'added'; ok: boolean }
  | { type: 'removed' }
  | { type: 'hits'; hits: LayerHit[] }
  | { type: 'search'; results: SearchResult[] }
  /** A read's progress and statistics come before its answer. */
  | { type: 'progress'; phase: ReadPhase; fraction: number }
  | { type: 'stats'; stats: ImportStats }
  | { type: 'source'; info: SourceInfo }
  | { type: 'read'; body: LayerBody }
  | { type: 'error'; message: string }
);
