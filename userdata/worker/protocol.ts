// Messages between the page and the file reading worker.
import type { ImportStats } from '../geojson';
import type { LayerBody } from '../layerBody';

/** Phases of reading a file, in order. */
export type ReadPhase = 'read' | 'check' | 'store';

/** Page → worker: the file to read (a Blob, or the bytes already in hand). */
export interface ReadRequest {
  file: Blob | ArrayBuffer;
  /** The file's size as its source reported it (checked before any reading). */
  size: number;
}

/** Worker → page. */
export type ReadMessage =
  | { type: 'progress'; phase: ReadPhase; fraction: number }
  | { type: 'stats'; stats: ImportStats }
  | { type: 'done'; body: LayerBody }
  | { type: 'error'; message: string };
