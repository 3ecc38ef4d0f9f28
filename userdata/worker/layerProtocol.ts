// Messages between the page and the worker holding the user layers' features.
import type { Position } from '../../map/geometry';
import type { SearchResult } from '../../search/text';
import type { SourceInfo } from '../formats/formatRead';
import type { ImportStats } from '../geojson';
import type { OfferedGrids } from '../gridOffer';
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
  /** Converts the file of the read `from`, refused with an offer, by the grid `grid`: answered as a read. */
  | { type: 'convert'; from: number; grid: string }
  /** The statistics of the file of the read `from`, refused with an offer, converted by the grid `grid`. */
  | { type: 'gridStats'; from: number; grid: string }
  /** Stops the read numbered `read`, or lets go what it left (its features, an offered file); no answer. */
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
  /** A read refused for its coordinate system whose file some of our grids would convert. */
  | { type: 'offer'; message: string; offer: OfferedGrids }
  | { type: 'gridStats'; stats: ImportStats }
  | { type: 'error'; message: string }
);
