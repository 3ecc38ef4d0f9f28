// What a read of a user's file is given and how far it got.
import type { FormatChoice } from '../formats/formatRead';

/** Phases of reading a file, in order. */
export type ReadPhase = 'read' | 'check' | 'store';

/** A file chosen together with the one read (a Shapefile's .dbf, .shx, .prj, .cpg). */
export interface CompanionFile {
  name: string;
  file: Blob | ArrayBuffer;
}

/** The file to read (a Blob, or the bytes already in hand). */
export interface ReadRequest {
  file: Blob | ArrayBuffer;
  /** The file's size as its source reported it (checked before any reading). */
  size: number;
  /** The file's name: a file in another format than GeoJSON is known by it. */
  name?: string;
  companions?: CompanionFile[];
  /** The text encoding and layer picked in the preview. */
  choice?: FormatChoice;
}
