// What a read of a user's file is given and how far it got.

/** Phases of reading a file, in order. */
export type ReadPhase = 'read' | 'check' | 'store';

/** The file to read (a Blob, or the bytes already in hand). */
export interface ReadRequest {
  file: Blob | ArrayBuffer;
  /** The file's size as its source reported it (checked before any reading). */
  size: number;
}
