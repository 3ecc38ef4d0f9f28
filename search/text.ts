/**
 * The page's text core: the one folding of Vietnamese text and the parse line of
 * typed search text, run from the same C++ code as the search worker and the
 * data tools (compiled to WebAssembly, build/wasm/text-core.*). Searching itself
 * — parse and results in one trip — happens in the search worker.
 *
 * API (stable):
 *   loadTextCore(options?)  → Promise<void>   load once; later calls share the first load
 *   textCoreReady           signal<boolean>   true once loaded (views may read `.value`)
 *   fold(text)              → string          search key: no diacritics, đ→d, lower case,
 *                                             letters/numbers/"/" separated by single spaces
 *   displayForm(text)       → string          NFC, lower case, white space collapsed
 *   stripStreetPrefix(t)    → string          folded text without one leading street word
 *   exportSlug(title)       → string          file-name slug ("lo-a1-dong-anh", "lop" if empty)
 *   describeQuery(text)     → string          the "Hiểu là:" text of typed text ("" when it is
 *                                             blank, a coordinate, or nothing was recognised)
 * The synchronous functions throw TextCoreNotLoadedError before the load has finished.
 */
import { signal, type ReadonlySignal } from '@preact/signals';

export type BBoxTuple = [number, number, number, number];

/** One search hit, shared by every result source. */
export interface SearchResult {
  id: string;
  title: string;
  subtitle: string;
  kind: string;
  lon: number;
  lat: number;
  bbox?: BBoxTuple;
  confidence: 'exact' | 'approx' | 'unverified';
  note: string;
  source: string;
  score: number;
}

export interface ParsedCoordinate {
  kind: 'coordinate';
  lat: number;
  lon: number;
  inHanoi: boolean;
  swapped: boolean;
}

export interface Alley {
  type: 'ngo' | 'ngach' | 'hem' | 'kiet';
  value: string;
}

export interface ParsedAddress {
  kind: 'address';
  raw: string;
  text: string;
  alleys: Alley[];
  ward?: string;
  district?: string;
  houseNumber?: string;
  street?: string;
}

export type ParsedQuery = ParsedCoordinate | ParsedAddress;

export class TextCoreNotLoadedError extends Error {
  constructor() {
    super('The text core is not loaded yet: await loadTextCore() first.');
    this.name = 'TextCoreNotLoadedError';
  }
}

/** The functions the wasm module exports (see search/wasm/text_api.cpp). */
export interface TextCoreModule {
  HEAPU8: Uint8Array;
  _ord_alloc(size: number): number;
  _ord_free(ptr: number): void;
  _ord_fold(ptr: number, size: number): number;
  _ord_display_form(ptr: number, size: number): number;
  _ord_strip_street_prefix(ptr: number, size: number): number;
  _ord_export_slug(ptr: number, size: number): number;
  _ord_describe_query(ptr: number, size: number): number;
}

export interface LoadOptions {
  /** The module's bytes, for hosts without fetch of the asset (node tests). */
  wasmBinary?: ArrayBuffer | Uint8Array;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/** Copies `text` into the module's memory; returns [pointer, length]. */
export function putText(mod: TextCoreModule, text: string): [number, number] {
  const bytes = encoder.encode(text);
  const ptr = mod._ord_alloc(bytes.length);
  if (!ptr) throw new Error('Out of memory in the text core.');
  mod.HEAPU8.set(bytes, ptr);
  return [ptr, bytes.length];
}

/** Reads and frees a length-prefixed result buffer. */
export function takeText(mod: TextCoreModule, ptr: number): string {
  if (!ptr) throw new Error('Out of memory in the text core.');
  const heap = mod.HEAPU8;
  const size = heap[ptr] | (heap[ptr + 1] << 8) | (heap[ptr + 2] << 16) | (heap[ptr + 3] << 24);
  const text = decoder.decode(heap.subarray(ptr + 4, ptr + 4 + (size >>> 0)));
  mod._ord_free(ptr);
  return text;
}

/** Calls a text → text export. */
export function callText(mod: TextCoreModule, fn: (ptr: number, size: number) => number, text: string): string {
  const [ptr, size] = putText(mod, text);
  try {
    return takeText(mod, fn.call(mod, ptr, size));
  } finally {
    mod._ord_free(ptr);
  }
}

const ready = signal(false);
/** True once the text core is loaded. */
export const textCoreReady: ReadonlySignal<boolean> = ready;

let core: TextCoreModule | null = null;
let loading: Promise<void> | null = null;

/** Loads the text core once; later calls return the same promise. A failed load may be retried. */
export function loadTextCore(options: LoadOptions = {}): Promise<void> {
  if (core) return Promise.resolve();
  if (!loading) {
    loading = (async () => {
      const { default: create } = await import('@wasm/text-core.mjs');
      const moduleOptions: Record<string, unknown> = {};
      if (options.wasmBinary) moduleOptions.wasmBinary = options.wasmBinary;
      core = (await create(moduleOptions)) as unknown as TextCoreModule;
      ready.value = true;
    })();
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

function mod(): TextCoreModule {
  if (!core) throw new TextCoreNotLoadedError();
  return core;
}

export function fold(text: string): string {
  const m = mod();
  return callText(m, m._ord_fold, text);
}

export function displayForm(text: string): string {
  const m = mod();
  return callText(m, m._ord_display_form, text);
}

export function stripStreetPrefix(folded: string): string {
  const m = mod();
  return callText(m, m._ord_strip_street_prefix, folded);
}

export function exportSlug(title: string): string {
  const m = mod();
  return callText(m, m._ord_export_slug, title);
}

export function describeQuery(text: string): string {
  const m = mod();
  return callText(m, m._ord_describe_query, text);
}
