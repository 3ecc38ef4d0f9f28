// The messages between the user interface and the search worker. They are
// copied between the threads; nothing is shared.
import type { ParsedAddress, SearchResult } from '../text';

/** User interface → worker. */
export type ClientMessage =
  | { type: 'open'; url: string }
  | { type: 'search'; id: number; query: ParsedAddress; limit: number };

/** Worker → user interface. */
export type WorkerMessage =
  | { type: 'ready'; meta: Record<string, string>; count: number }
  | { type: 'results'; id: number; results: SearchResult[]; ms: number }
  | { type: 'error'; id?: number; message: string };

/** Answer of a search before any database is open. */
export const MSG_NOT_OPEN = 'Chưa mở gói địa danh.';
