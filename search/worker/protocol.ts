// The messages between the user interface and the search worker. They are
// copied between the threads; nothing is shared.
import type { ParsedQuery, SearchResult } from '../text';

/** What the worker makes of typed text: its parse, the parse line and the results. */
export interface QueryAnswer {
  /** null for blank text. */
  parsed: ParsedQuery | null;
  /** "Hiểu là:" text of an address parse; "" when nothing was recognised or not an address. */
  description: string;
  results: SearchResult[];
}

/** User interface → worker. */
export type ClientMessage =
  | { type: 'open'; url: string }
  | { type: 'search'; id: number; text: string; limit: number };

/** Worker → user interface. */
export type WorkerMessage =
  | { type: 'ready'; meta: Record<string, string>; count: number }
  | ({ type: 'results'; id: number; ms: number } & QueryAnswer)
  | { type: 'error'; id?: number; message: string };
