// Reading and validating GeoJSON brought by the user (and the shipped
// reference files): every refusal is a GeoJsonError whose message is the
// finished Vietnamese sentence shown to the user. Whatever form the input has
// (collection, single feature, bare geometry), the result is one normalised
// FeatureCollection. Hostile input (huge nesting, absurd numbers, very long
// texts) ends in a message: nothing here recurses on input depth.
import { ShownError } from '../app/failure';
import { forEachPosition, lineLengthM, polygonAreaM2, type BBox, type Geometry } from '../map/geometry';

/** Largest file that is read: 50 MB. */
export const MAX_IMPORT_BYTES = 50 * 1024 * 1024;
/** Largest number of features accepted. */
export const MAX_IMPORT_FEATURES = 200000;
/**
 * Deepest nesting of arrays and objects a file may have. JSON lets a parser
 * limit nesting; ours does so because deeper values cannot be stored
 * (structured clone), drawn (the renderer's worker) or exported
 * (serialisation) without exhausting the stack. GeoJSON itself needs fewer
 * than ten levels.
 */
export const MAX_JSON_DEPTH = 256;

export const GEOMETRY_TYPES = [
  'Point',
  'MultiPoint',
  'LineString',
  'MultiLineString',
  'Polygon',
  'MultiPolygon',
  'GeometryCollection',
] as const;
export type GeometryType = (typeof GEOMETRY_TYPES)[number];

/** Nesting depth of `coordinates` per type; 0 is a single position. */
const COORDINATE_DEPTH: Record<Exclude<GeometryType, 'GeometryCollection'>, number> = {
  Point: 0,
  MultiPoint: 1,
  LineString: 1,
  MultiLineString: 2,
  Polygon: 2,
  MultiPolygon: 3,
};

/** Property keys searched, in this order, for a feature's display name. */
export const NAME_KEYS = ['name', 'ten', 'Ten', 'TEN', 'ten_o_dat', 'ky_hieu', 'kyhieu', 'KyHieu', 'label'] as const;

export const DEFAULT_FEATURE_NAME = 'Đối tượng';

/** A refusal of input; the message is shown to the user verbatim. */
export class GeoJsonError extends ShownError {
  constructor(message: string) {
    super(message);
    this.name = 'GeoJsonError';
  }
}

export type FeatureId = string | number;

/** A feature of the normalised collection: exactly these four members. */
export interface Feature {
  type: 'Feature';
  /** The input's `id` when present and not null (kept as given), else the zero-based input index. */
  id: FeatureId;
  properties: Record<string, unknown>;
  /** The input's geometry object, unchanged, or null. */
  geometry: Geometry | null;
}

/** The normalised FeatureCollection: what the store keeps and the map draws. */
export interface FeatureCollection {
  type: 'FeatureCollection';
  features: Feature[];
}

export interface ImportStats {
  count: number;
  /** Geometry type name (or "null") → number of features, in order of first appearance. */
  byType: Record<string, number>;
  /** [west, south, east, north] over every position, or null when there is none. */
  bbox: BBox | null;
  totalAreaHa: number;
  totalLengthKm: number;
  /** Every property key used by any feature, once, in ascending code-unit order. */
  propertyKeys: string[];
}

/** Something the file picker or a drop gives: its size and its content. */
export interface ReadableFile {
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

const MSG = {
  tooLarge: 'Tệp vượt giới hạn 50 MB.',
  notJson: 'Tệp không phải JSON hợp lệ.',
  tooDeep:
    'Tệp có cấu trúc lồng nhau quá sâu (quá ' +
    MAX_JSON_DEPTH +
    ' cấp mảng hoặc đối tượng), không phải GeoJSON dùng được. Hãy kiểm tra lại tệp.',
  notObject: 'Không phải GeoJSON hợp lệ.',
  noFeatures: 'FeatureCollection thiếu mảng features.',
  empty: 'Tệp không có đối tượng nào (FeatureCollection rỗng). Hãy chọn tệp có ít nhất một đối tượng.',
  badTopLevel: 'Yêu cầu GeoJSON FeatureCollection, Feature hoặc Geometry.',
  badGeometryType: ': kiểu hình học không hợp lệ.',
  noGeometries: 'GeometryCollection thiếu geometries',
  badPosition: 'tọa độ không hợp lệ',
  outOfRange: 'tọa độ vượt phạm vi WGS84 — tệp có thể dùng hệ VN-2000, cần chuyển sang EPSG:4326',
  badNesting: 'cấu trúc coordinates sai',
  shortLine: 'đường cần ít nhất 2 điểm',
  shortRing: 'vòng đa giác cần ít nhất 4 điểm',
} as const;

/** Longest outside text quoted in a message or preview; longer texts are cut and end in "…". */
export const MAX_QUOTED_CHARS = 120;

/**
 * `text` when it is at most `max` characters long, else its first `max`
 * characters (never half a surrogate pair) followed by "…". A hostile file can
 * hold texts of many megabytes; drawn in full they would freeze the page.
 */
export function clipText(text: string, max: number = MAX_QUOTED_CHARS): string {
  if (text.length <= max) return text;
  let end = max;
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end--;
  return text.slice(0, end) + '…';
}

function crsMessage(name: string): string {
  return 'Hệ tọa độ ' + clipText(name) + ' chưa được hỗ trợ. Hãy chuyển sang WGS84 (EPSG:4326) trước khi nhập.';
}

function tooManyMessage(): string {
  // The limit written with the Vietnamese thousands separator.
  return 'Vượt giới hạn ' + String(MAX_IMPORT_FEATURES).replace(/\B(?=(\d{3})+(?!\d))/g, '.') + ' đối tượng.';
}

function featureError(n: number, detail: string): GeoJsonError {
  return new GeoJsonError('Đối tượng #' + n + ': ' + detail);
}

function badTypeError(n: number): GeoJsonError {
  return new GeoJsonError('Đối tượng #' + n + MSG.badGeometryType);
}

/** A JSON object: not null, not an array. */
function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** Own member of a parsed object (never something inherited from its prototype). */
function member(o: object, key: string): unknown {
  return Object.hasOwn(o, key) ? (o as Record<string, unknown>)[key] : undefined;
}

function isGeometryType(t: unknown): t is GeometryType {
  return typeof t === 'string' && (GEOMETRY_TYPES as readonly string[]).includes(t);
}

/**
 * Index of the quote that closes the JSON string opening at `start` (the next
 * quote not escaped by a backslash); `text.length` or more when it never closes.
 */
function stringEnd(text: string, start: number): number {
  const n = text.length;
  let i = start + 1;
  for (; i < n; i++) {
    const d = text.charCodeAt(i);
    if (d === 0x5c) i++;
    else if (d === 0x22) break;
  }
  return i;
}

/**
 * Nesting depth of a JSON text exceeds `limit`. Counts brackets outside
 * strings in one pass; on text that is not JSON the answer does not matter
 * because parsing fails anyway.
 */
export function jsonNestingExceeds(text: string, limit: number): boolean {
  let depth = 0;
  const n = text.length;
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x22) {
      i = stringEnd(text, i);
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > limit) return true;
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    }
  }
  return false;
}

/**
 * True when the brackets outside strings pair up: every closing one matches
 * the last one still open, and none is left open at the end. Only asked of
 * texts too deep to parse, to tell a deep file from a broken one; the stack is
 * one byte per open bracket.
 */
export function bracketsPair(text: string): boolean {
  const open = new Uint8Array(text.length);
  let depth = 0;
  const n = text.length;
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x22) {
      i = stringEnd(text, i);
      if (i >= n) return false;
    } else if (c === 0x5b || c === 0x7b) {
      open[depth++] = c;
    } else if (c === 0x5d || c === 0x7d) {
      if (depth === 0 || open[--depth] !== c - 2) return false;
    }
  }
  return depth === 0;
}

/**
 * Reads a user-chosen file: refuses it by size before reading, decodes it as
 * UTF-8 (a leading byte-order mark dropped, malformed bytes refused), parses
 * it as strict JSON and validates it.
 */
export async function readGeoJsonFile(file: ReadableFile): Promise<FeatureCollection> {
  return validateGeoJson(await parseGeoJsonFile(file));
}

/**
 * The first rules of reading a file, up to the parsed JSON value: its size
 * (before reading), UTF-8 and strict JSON of a bounded depth.
 */
export async function parseGeoJsonFile(file: ReadableFile): Promise<unknown> {
  if (!(file.size <= MAX_IMPORT_BYTES)) throw new GeoJsonError(MSG.tooLarge);
  let value: unknown;
  try {
    const bytes = await file.arrayBuffer();
    if (bytes.byteLength > MAX_IMPORT_BYTES) throw new GeoJsonError(MSG.tooLarge);
    const text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    if (jsonNestingExceeds(text, MAX_JSON_DEPTH)) {
      // Too deep to parse safely; a text whose brackets do not even pair up is simply not JSON.
      throw new GeoJsonError(bracketsPair(text) ? MSG.tooDeep : MSG.notJson);
    }
    value = JSON.parse(text);
  } catch (e) {
    if (e instanceof GeoJsonError) throw e;
    throw new GeoJsonError(MSG.notJson);
  }
  return value;
}

/**
 * Validates an already parsed JSON value and yields the normalised
 * FeatureCollection; the first failure ends validation with its message.
 */
export function validateGeoJson(value: unknown): FeatureCollection {
  return { type: 'FeatureCollection', features: validateFeatures(inputFeatures(value), 0) };
}

/** The coordinate reference of a top-level value: only WGS84 (or none) passes. */
function checkCrs(value: object): void {
  const crs = member(value, 'crs');
  if (isRecord(crs)) {
    const props = member(crs, 'properties');
    const name = isRecord(props) ? member(props, 'name') : undefined;
    if (typeof name === 'string' && name !== '') {
      const upper = name.toUpperCase();
      if (!upper.includes('4326') && !upper.includes('CRS84')) throw new GeoJsonError(crsMessage(name));
    }
  }
}

/** The rules of the top level, in order; yields the input's features as given. */
function inputFeatures(value: unknown): readonly unknown[] {
  if (typeof value !== 'object' || value === null) throw new GeoJsonError(MSG.notObject);
  checkCrs(value);

  const type = member(value, 'type');
  let input: readonly unknown[];
  if (type === 'FeatureCollection') {
    const features = member(value, 'features');
    if (!Array.isArray(features)) throw new GeoJsonError(MSG.noFeatures);
    // Nothing to show, search or export: refused before anything is stored.
    if (features.length === 0) throw new GeoJsonError(MSG.empty);
    input = features;
  } else if (type === 'Feature') {
    input = [value];
  } else if (isGeometryType(type)) {
    input = [{ type: 'Feature', properties: {}, geometry: value }];
  } else {
    throw new GeoJsonError(MSG.badTopLevel);
  }

  if (input.length > MAX_IMPORT_FEATURES) throw new GeoJsonError(tooManyMessage());
  return input;
}

/**
 * A collection whose features array was taken out (`features` left empty in
 * its place) passes every rule of the top level once it holds `count`
 * features again: it is an object with a WGS84 (or no) coordinate reference,
 * of type FeatureCollection, and 1 to MAX_IMPORT_FEATURES features.
 */
export function collectionFramePasses(frame: unknown, count: number): boolean {
  if (!isRecord(frame) || member(frame, 'type') !== 'FeatureCollection') return false;
  const features = member(frame, 'features');
  if (!Array.isArray(features) || features.length !== 0) return false;
  if (!(count >= 1 && count <= MAX_IMPORT_FEATURES)) return false;
  try {
    checkCrs(frame);
  } catch {
    return false;
  }
  return true;
}

/** The refusal of a file that is not UTF-8 JSON. */
export function notJsonError(): GeoJsonError {
  return new GeoJsonError(MSG.notJson);
}

/** The refusal of a file over MAX_IMPORT_BYTES. */
export function tooLargeError(): GeoJsonError {
  return new GeoJsonError(MSG.tooLarge);
}

/** The refusal of a file in a coordinate system that is not WGS84, by its name. */
export function crsError(name: string): GeoJsonError {
  return new GeoJsonError(crsMessage(name));
}

/**
 * Checks and normalises a run of a collection's input features whose first
 * one has the zero-based index `offset` in the whole input (its number in a
 * message is offset + 1, its default id offset). The first failure ends it.
 */
export function validateFeatures(input: readonly unknown[], offset: number): Feature[] {
  const features: Feature[] = new Array(input.length);
  for (let i = 0; i < input.length; i++) {
    const n = offset + i + 1;
    const f = input[i];
    if (!isRecord(f) || member(f, 'type') !== 'Feature') {
      throw new GeoJsonError('Đối tượng #' + n + ' không phải Feature.');
    }
    const geometry = member(f, 'geometry');
    if (geometry !== null) validateGeometry(geometry, n);
    const id = member(f, 'id');
    const properties = member(f, 'properties');
    features[i] = {
      type: 'Feature',
      id: id === undefined || id === null ? offset + i : (id as FeatureId),
      properties: isRecord(properties) ? properties : {},
      geometry: geometry === null ? null : (geometry as Geometry),
    };
  }
  return features;
}

/**
 * Checks one geometry of feature number `n` (one-based): its type, the
 * members of collections (nested ones too, depth-first in order), the
 * structure and range of its coordinates and the least sizes of lines and
 * rings. Throws the GeoJsonError of the first fault met.
 */
export function validateGeometry(geometry: unknown, n: number): void {
  // Explicit stack, so nesting of collections costs heap, not call stack.
  const stack: unknown[] = [geometry];
  while (stack.length > 0) {
    const g = stack.pop();
    if (!isRecord(g)) throw badTypeError(n);
    const type = member(g, 'type');
    if (!isGeometryType(type)) throw badTypeError(n);
    if (type === 'GeometryCollection') {
      const members = member(g, 'geometries');
      if (!Array.isArray(members)) throw featureError(n, MSG.noGeometries);
      for (let k = members.length - 1; k >= 0; k--) stack.push(members[k]);
      continue;
    }
    checkCoordinates(type, member(g, 'coordinates'), n);
  }
}

function checkPosition(p: unknown, n: number): void {
  if (!Array.isArray(p) || p.length < 2) throw featureError(n, MSG.badPosition);
  const lon = p[0];
  const lat = p[1];
  if (typeof lon !== 'number' || typeof lat !== 'number' || !Number.isFinite(lon) || !Number.isFinite(lat)) {
    throw featureError(n, MSG.badPosition);
  }
  if (Math.abs(lon) > 180 || Math.abs(lat) > 90) throw featureError(n, MSG.outOfRange);
}

function checkList(v: unknown, n: number): unknown[] {
  if (!Array.isArray(v)) throw featureError(n, MSG.badNesting);
  return v;
}

function checkCoordinates(type: Exclude<GeometryType, 'GeometryCollection'>, coords: unknown, n: number): void {
  switch (COORDINATE_DEPTH[type]) {
    case 0:
      checkPosition(coords, n);
      return;
    case 1: {
      const list = checkList(coords, n);
      for (const p of list) checkPosition(p, n);
      if (type === 'LineString' && list.length < 2) throw featureError(n, MSG.shortLine);
      return;
    }
    case 2: {
      const parts = checkList(coords, n);
      for (const part of parts) for (const p of checkList(part, n)) checkPosition(p, n);
      if (type === 'Polygon' && parts.some((ring) => (ring as unknown[]).length < 4)) {
        throw featureError(n, MSG.shortRing);
      }
      return;
    }
    default: {
      for (const poly of checkList(coords, n)) {
        for (const ring of checkList(poly, n)) for (const p of checkList(ring, n)) checkPosition(p, n);
      }
    }
  }
}

/**
 * Statistics shown before import, in one pass over the features: count, types,
 * box, area of polygons (ha), length of lines (km) and the property keys.
 */
export function computeImportStats(collection: FeatureCollection): ImportStats {
  return joinStats([measureFeatures(collection.features)]);
}

/**
 * What the statistics need of a run of features, so that runs measured apart
 * (in different threads) join to exactly the statistics of the whole: the
 * area and length of each feature are kept, and summed in feature order.
 */
export interface StatsPart {
  count: number;
  /** As ImportStats.byType, for this run. */
  byType: Record<string, number>;
  /** The property keys of this run, unsorted. */
  keys: string[];
  bbox: BBox | null;
  /** Area in m² of each feature. */
  areas: Float64Array;
  /** Length in m of each feature. */
  lengths: Float64Array;
}

export function measureFeatures(features: readonly Feature[]): StatsPart {
  const byType: Record<string, number> = {};
  const keys = new Set<string>();
  const areas = new Float64Array(features.length);
  const lengths = new Float64Array(features.length);
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  const widen = (p: readonly number[]): void => {
    const x = p[0];
    const y = p[1];
    if (x < minX) minX = x;
    if (y < minY) minY = y;
    if (x > maxX) maxX = x;
    if (y > maxY) maxY = y;
  };
  for (let i = 0; i < features.length; i++) {
    const f = features[i];
    const g = f.geometry;
    const typeName = g ? g.type : 'null';
    byType[typeName] = (byType[typeName] ?? 0) + 1;
    for (const key in f.properties) if (Object.hasOwn(f.properties, key)) keys.add(key);
    if (!g) continue;
    areas[i] = polygonAreaM2(g);
    lengths[i] = lineLengthM(g);
    forEachPosition(g, widen);
  }
  return {
    count: features.length,
    byType,
    keys: [...keys],
    bbox: Number.isFinite(minX) ? [minX, minY, maxX, maxY] : null,
    areas,
    lengths,
  };
}

/** The statistics of consecutive runs of features, given in their order. */
export function joinStats(parts: readonly StatsPart[]): ImportStats {
  const byType: Record<string, number> = {};
  const keys = new Set<string>();
  let count = 0;
  let area = 0;
  let length = 0;
  let bbox: BBox | null = null;
  for (const part of parts) {
    count += part.count;
    for (const type in part.byType) byType[type] = (byType[type] ?? 0) + part.byType[type];
    for (const key of part.keys) keys.add(key);
    for (const a of part.areas) area += a;
    for (const l of part.lengths) length += l;
    const b = part.bbox;
    if (b) {
      bbox = bbox
        ? [Math.min(bbox[0], b[0]), Math.min(bbox[1], b[1]), Math.max(bbox[2], b[2]), Math.max(bbox[3], b[3])]
        : [b[0], b[1], b[2], b[3]];
    }
  }
  return {
    count,
    byType,
    bbox,
    totalAreaHa: area / 10000,
    totalLengthKm: length / 1000,
    propertyKeys: [...keys].sort(),
  };
}

/**
 * Display name of a feature: the first name key holding non-blank text
 * (trimmed) or a finite number (its shortest decimal text); else `fallback`.
 */
export function featureName(
  feature: { properties?: Record<string, unknown> | null } | null | undefined,
  fallback: string = DEFAULT_FEATURE_NAME,
): string {
  const props = feature?.properties;
  if (!isRecord(props)) return fallback;
  for (const key of NAME_KEYS) {
    const v = member(props, key);
    if (typeof v === 'string') {
      const t = v.trim();
      if (t !== '') return t;
    } else if (typeof v === 'number' && Number.isFinite(v)) {
      return String(v);
    }
  }
  return fallback;
}

/**
 * The refusal is about the coordinate system alone: a `crs` other than WGS84,
 * or positions beyond its range (the metres of a plane grid). Such a file may
 * still be converted. Judged by the message, which survives any hand-over.
 */
export function isCoordinateSystemRefusal(e: unknown): boolean {
  if (!(e instanceof Error)) return false;
  return e.message.startsWith('Hệ tọa độ ') || e.message.endsWith(': ' + MSG.outOfRange);
}
