// Messages between the worker holding the user layers' features and the
// worker that reads the second part of a large file beside it.
import type { LayerBody } from '../layerBody';
import type { PartOutcome } from '../splitRead';

/** Holder → part reader: the part's elements, the first with the zero-based index `offset`. */
export interface PartRequest {
  bytes: ArrayBuffer;
  offset: number;
}

/**
 * Part reader → holder, in this order: that it took the part, the outcome;
 * after a read, the part's text and its stored form.
 */
export type PartAnswer =
  | { type: 'begun' }
  | { type: 'outcome'; outcome: PartOutcome }
  | { type: 'text'; text: string }
  | { type: 'body'; body: LayerBody };
