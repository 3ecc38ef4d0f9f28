// Reading a large FeatureCollection in two parts at once. One pass over the
// bytes (the nesting check every file gets) also finds the collection's
// features array and the commas between its elements; the array is cut at
// the comma nearest its middle. Each part ("[" + its elements + "]") is then
// decoded, parsed, validated and measured on its own thread, and the two
// outcomes are joined so that the file is refused exactly as a read of the
// whole would refuse it:
// - the parts and the collection's frame (the text with the array emptied)
//   are all valid JSON exactly when the whole text is, so a part that is not
//   JSON refuses the file as not JSON, before any other rule;
// - the frame's own rules (coordinate reference, top-level form, number of
//   features) are checked before the cut is made: a frame that breaks one,
//   or any text whose shape is not plain (another top level, a second
//   "features" member, which JSON.parse would let win, too few elements, too
//   deep), is read whole instead;
// - a refused feature of the first part comes before any of the second.
// Every position the pass looks at is an ASCII byte, which in UTF-8 is never
// part of another character, so the bytes are cut where the text would be.
import {
  MAX_IMPORT_FEATURES,
  collectionFramePasses,
  joinStats,
  measureFeatures,
  notJsonError,
  validateFeatures,
  GeoJsonError,
  type Feature,
  type ImportStats,
  type StatsPart,
} from './geojson';
import { encodeBody, type LayerBody } from './layerBody';

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const OPEN_ARRAY = 0x5b;
const OPEN_OBJECT = 0x7b;
const CLOSE_ARRAY = 0x5d;
const CLOSE_OBJECT = 0x7d;

/** "features" in ASCII. */
const FEATURES_KEY = [0x66, 0x65, 0x61, 0x74, 0x75, 0x72, 0x65, 0x73];

function isJsonSpace(c: number): boolean {
  return c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;
}

/**
 * One pass over the bytes of a JSON text, fed as they arrive: how deep it
 * nests (brackets outside strings), and for a top-level object the
 * positions of its "features" members, of the array that is the value of
 * the first one and of the commas between that array's elements.
 */
export class CollectionScan {
  /** Next byte to look at. */
  private at = 0;
  private depth = 0;
  private inString = false;
  private stringStart = 0;
  /** Inside the top-level object, the next string is a member's name. */
  private expectKey = false;
  /** End (closing quote) of the last "features" name at the top level, or -1. */
  private featuresName = -1;
  private inFeatures = false;
  /** Nesting went beyond the limit; nothing more is looked at. */
  deep = false;
  /** Members named "features" at the top level. */
  featuresMembers = 0;
  /** Position of the "[" opening the features array, and of its "]". */
  arrayOpen = -1;
  arrayClose = -1;
  /** Positions of the commas between the array's elements (none kept beyond the feature limit). */
  readonly commas: number[] = [];
  tooManyCommas = false;

  constructor(
    private readonly bytes: Uint8Array,
    private readonly depthLimit: number,
  ) {}

  /** Looks at the bytes up to (not including) `end`. */
  scanTo(end: number): void {
    if (this.deep) return;
    const b = this.bytes;
    let i = this.at;
    let depth = this.depth;
    if (this.inString) {
      i = this.stringEnd(i, end);
      if (i >= end) {
        this.at = i;
        return;
      }
      this.inString = false;
      if (depth === 1) this.topString(this.stringStart, i);
      i++;
    }
    for (; i < end; i++) {
      const c = b[i];
      if (c === QUOTE) {
        const start = i;
        i = this.stringEnd(i + 1, end);
        if (i >= end) {
          this.inString = true;
          this.stringStart = start;
          break;
        }
        if (depth === 1) this.topString(start, i);
      } else if (c === OPEN_ARRAY || c === OPEN_OBJECT) {
        depth++;
        if (depth > this.depthLimit) {
          this.deep = true;
          break;
        }
        if (depth <= 2) this.opened(c, i, depth);
      } else if (c === CLOSE_ARRAY || c === CLOSE_OBJECT) {
        if (depth === 2 && this.inFeatures) {
          this.inFeatures = false;
          this.arrayClose = i;
        }
        depth--;
      } else if (c === COMMA && depth <= 2) {
        if (depth === 1) this.expectKey = true;
        else if (this.inFeatures) {
          if (this.commas.length < MAX_IMPORT_FEATURES) this.commas.push(i);
          else this.tooManyCommas = true;
        }
      }
    }
    this.depth = depth;
    this.at = i;
  }

  /** Index of the closing quote of a string whose content starts at `i`, or `end` or more when it does not close before `end`. */
  private stringEnd(i: number, end: number): number {
    const b = this.bytes;
    for (; i < end; i++) {
      const d = b[i];
      if (d === BACKSLASH) i++;
      else if (d === QUOTE) break;
    }
    return i;
  }

  private opened(c: number, i: number, depth: number): void {
    if (depth === 1) {
      this.expectKey = c === OPEN_OBJECT;
      return;
    }
    // A value at the top level: the features array when it is the first thing after a "features" name and its colon.
    if (c !== OPEN_ARRAY || this.featuresName < 0 || this.arrayOpen >= 0) return;
    let colons = 0;
    for (let k = this.featuresName + 1; k < i; k++) {
      const d = this.bytes[k];
      if (d === COLON) colons++;
      else if (!isJsonSpace(d)) return;
    }
    if (colons !== 1) return;
    this.arrayOpen = i;
    this.inFeatures = true;
  }

  /** A string from `start` to `end` (its quotes) inside the top-level container. */
  private topString(start: number, end: number): void {
    if (!this.expectKey) return;
    this.expectKey = false;
    if (!this.isFeaturesName(start + 1, end)) {
      this.featuresName = -1;
      return;
    }
    this.featuresMembers++;
    this.featuresName = this.featuresMembers === 1 ? end : -1;
  }

  private isFeaturesName(from: number, to: number): boolean {
    const b = this.bytes;
    let escaped = false;
    for (let k = from; k < to; k++) if (b[k] === BACKSLASH) escaped = true;
    if (escaped) {
      // A name written with escapes is read as JSON reads it.
      try {
        return JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(b.subarray(from - 1, to + 1))) === 'features';
      } catch {
        return false;
      }
    }
    if (to - from !== FEATURES_KEY.length) return false;
    for (let k = 0; k < FEATURES_KEY.length; k++) if (b[from + k] !== FEATURES_KEY[k]) return false;
    return true;
  }

  /** The whole text was looked at and is one nesting-balanced value outside any string. */
  complete(): boolean {
    return !this.deep && !this.inString && this.depth === 0 && this.at === this.bytes.length;
  }
}

/** Where a text is cut, and how its two parts are read. */
export interface CutPlan {
  /** The bytes of the first part's elements [from, to), and of the second's. */
  first: readonly [number, number];
  second: readonly [number, number];
  /** Number of elements in the first part: the second's first feature has this zero-based index. */
  firstCount: number;
}

/**
 * Where to cut a scanned text, or null when it is to be read whole: its
 * top level is not a plain FeatureCollection with one features array, or the
 * array has fewer than two elements, or its frame breaks a rule of the top
 * level, or it is not even JSON (the whole read then says so in its order).
 * `share` is the first part's share of the array's bytes.
 */
export function planCut(bytes: Uint8Array, scan: CollectionScan, share = 0.5): CutPlan | null {
  if (!scan.complete() || scan.featuresMembers !== 1 || scan.arrayOpen < 0 || scan.arrayClose < 0) return null;
  if (scan.tooManyCommas || scan.commas.length === 0) return null;
  // The first character must open the object (a byte-order mark aside).
  let start = bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  while (start < bytes.length && isJsonSpace(bytes[start])) start++;
  if (bytes[start] !== OPEN_OBJECT) return null;

  let frame: unknown;
  try {
    const before = new TextDecoder('utf-8', { fatal: true }).decode(bytes.subarray(0, scan.arrayOpen + 1));
    const after = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes.subarray(scan.arrayClose));
    frame = JSON.parse(before + after);
  } catch {
    return null;
  }
  if (!collectionFramePasses(frame, scan.commas.length + 1)) return null;

  // The comma nearest the share of the array's bytes.
  const target = scan.arrayOpen + (scan.arrayClose - scan.arrayOpen) * share;
  const commas = scan.commas;
  let lo = 0;
  let hi = commas.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (commas[mid] < target) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 0 && target - commas[lo - 1] < commas[lo] - target) lo--;
  const cut = commas[lo];
  return { first: [scan.arrayOpen + 1, cut], second: [cut + 1, scan.arrayClose], firstCount: lo + 1 };
}

/** What a part's read gives: refused as not JSON, a feature's refusal, or the part's statistics. */
export type PartOutcome =
  | { kind: 'notJson' }
  | { kind: 'refused'; message: string }
  | { kind: 'read'; stats: StatsPart };

/**
 * Decodes, parses, validates and measures the elements in `bytes` (a part of
 * the features array, commas between elements included), the first of them
 * having the zero-based index `offset` in the whole array.
 */
export function readPart(bytes: Uint8Array, offset: number): { outcome: PartOutcome; features?: Feature[]; text?: string } {
  let text: string;
  let input: unknown;
  try {
    // A byte-order mark inside the text is kept, as a decoder of the whole text keeps it.
    text = '[' + new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes) + ']';
    input = JSON.parse(text);
  } catch {
    return { outcome: { kind: 'notJson' } };
  }
  // An empty part means two commas in a row or a comma after "[": not JSON as a whole.
  if (!Array.isArray(input) || input.length === 0) return { outcome: { kind: 'notJson' } };
  let features: Feature[];
  try {
    features = validateFeatures(input, offset);
  } catch (e) {
    if (e instanceof GeoJsonError) return { outcome: { kind: 'refused', message: e.message } };
    throw e;
  }
  return { outcome: { kind: 'read', stats: measureFeatures(features) }, features, text };
}

/** The file's statistics from the outcomes of its parts, in order, or the refusal a whole read gives. */
export function joinParts(first: PartOutcome, second: PartOutcome): ImportStats {
  if (first.kind === 'notJson' || second.kind === 'notJson') throw notJsonError();
  if (first.kind === 'refused') throw new GeoJsonError(first.message);
  if (second.kind === 'refused') throw new GeoJsonError(second.message);
  return joinStats([first.stats, second.stats]);
}

/** The reader of a file's second part, on a thread of its own where there is one. */
export interface SecondPart {
  /** Reads the part's elements (the bytes may be moved away), the first with the zero-based index `offset`. */
  read(bytes: Uint8Array, offset: number): Promise<PartOutcome>;
  /** Resolves once the reader has taken the part it was given to read (or has failed). */
  begun(): Promise<void>;
  /** After a read: the part's text (to be parsed again where the features are kept). */
  text(): Promise<string>;
  /** After a read: the stored form of the part's features. */
  body(): Promise<LayerBody>;
  /** Ends the reader and lets everything go. */
  stop(): void;
}

/** The second part read in the calling thread itself, one step after the other (for tests). */
export function secondPartHere(): SecondPart {
  let read: ReturnType<typeof readPart> | null = null;
  return {
    async read(bytes, offset) {
      read = readPart(bytes, offset);
      return read.outcome;
    },
    async begun() {},
    async text() {
      if (!read?.text) throw new Error('');
      return read.text;
    },
    async body() {
      if (!read?.features) throw new Error('');
      return encodeBody({ type: 'FeatureCollection', features: read.features });
    },
    stop() {
      read = null;
    },
  };
}
