// A layer written as Shapefile files: a Shapefile holds one kind of shape, so
// a layer of points, lines and areas gives up to three (named …_diem,
// …_duong, …_vung), each with its .shp, .shx, .dbf (attributes in UTF-8, as
// the .cpg says) and .prj. Outer rings are written clockwise and holes
// counter-clockwise, as Shapefile readers expect.
import type { Feature, FeatureCollection } from '../geojson';

type Position = readonly number[];
type Geometry = { type: string; coordinates?: unknown; geometries?: unknown[] };

type Family = 'point' | 'line' | 'area';
const SUFFIX: Record<Family, string> = { point: '_diem', line: '_duong', area: '_vung' };

/** Each feature's shapes of one family: points, lines, or polygons (outer ring first). */
interface Shapes {
  points: Position[];
  parts: Position[][];
}

function familyOf(type: string): Family | null {
  if (type === 'Point' || type === 'MultiPoint') return 'point';
  if (type === 'LineString' || type === 'MultiLineString') return 'line';
  if (type === 'Polygon' || type === 'MultiPolygon') return 'area';
  return null;
}

/** The members of a geometry with collections taken apart. */
function members(g: Geometry | null): Geometry[] {
  if (!g) return [];
  if (g.type === 'GeometryCollection') return (g.geometries ?? []).flatMap((m) => members(m as Geometry));
  return [g];
}

/** Twice the signed area (positive counter-clockwise). */
function signedArea(ring: readonly Position[]): number {
  let a = 0;
  for (let i = 1; i < ring.length; i++) a += ring[i - 1][0] * ring[i][1] - ring[i][0] * ring[i - 1][1];
  return a;
}

function closedRing(ring: readonly Position[], clockwise: boolean): Position[] {
  const r = ring.slice();
  const [f, l] = [r[0], r[r.length - 1]];
  if (f && (f[0] !== l[0] || f[1] !== l[1])) r.push(f);
  return signedArea(r) < 0 === clockwise ? r : r.reverse();
}

function addShapes(shapes: Shapes, g: Geometry): void {
  const c = g.coordinates as never;
  switch (g.type) {
    case 'Point':
      shapes.points.push(c);
      break;
    case 'MultiPoint':
      shapes.points.push(...(c as Position[]));
      break;
    case 'LineString':
      shapes.parts.push(c);
      break;
    case 'MultiLineString':
      shapes.parts.push(...(c as Position[][]));
      break;
    case 'Polygon':
      (c as Position[][]).forEach((ring, i) => shapes.parts.push(closedRing(ring, i === 0)));
      break;
    case 'MultiPolygon':
      for (const poly of c as Position[][][]) poly.forEach((ring, i) => shapes.parts.push(closedRing(ring, i === 0)));
      break;
  }
}

const SHAPE_TYPE: Record<Family, number> = { point: 1, line: 3, area: 5 };
const MULTIPOINT = 8;

class Bytes {
  private buffer: ArrayBuffer;
  view: DataView;
  at = 0;
  constructor(size: number) {
    this.buffer = new ArrayBuffer(size);
    this.view = new DataView(this.buffer);
  }
  get bytes(): Uint8Array {
    return new Uint8Array(this.buffer);
  }
}

function box(points: readonly Position[]): [number, number, number, number] {
  let b: [number, number, number, number] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const p of points) b = [Math.min(b[0], p[0]), Math.min(b[1], p[1]), Math.max(b[2], p[0]), Math.max(b[3], p[1])];
  return Number.isFinite(b[0]) ? b : [0, 0, 0, 0];
}

/** Bytes of one record's content. */
function recordLength(type: number, s: Shapes | null): number {
  if (!s) return 4;
  if (type === 1) return 20;
  if (type === MULTIPOINT) return 40 + 16 * s.points.length;
  return 44 + 4 * s.parts.length + 16 * s.parts.reduce((n, p) => n + p.length, 0);
}

function header(out: Bytes, type: number, fileBytes: number, b: readonly number[]): void {
  const v = out.view;
  v.setInt32(0, 9994, false);
  v.setInt32(24, fileBytes / 2, false);
  v.setInt32(28, 1000, true);
  v.setInt32(32, type, true);
  b.forEach((n, i) => v.setFloat64(36 + 8 * i, n, true));
}

/** The .shp and .shx of records of one shape type (null records where a feature has no shape). */
function shpFiles(type: number, records: readonly (Shapes | null)[]): { shp: Uint8Array; shx: Uint8Array } {
  const lengths = records.map((r) => recordLength(type, r));
  const shpBytes = 100 + lengths.reduce((n, l) => n + 8 + l, 0);
  const shp = new Bytes(shpBytes);
  const shx = new Bytes(100 + 8 * records.length);
  const all = records.flatMap((r) => (r ? [...r.points, ...r.parts.flat()] : []));
  const b = box(all);
  header(shp, type, shpBytes, b);
  header(shx, type, 100 + 8 * records.length, b);
  const v = shp.view;
  let at = 100;
  records.forEach((r, i) => {
    shx.view.setInt32(100 + 8 * i, at / 2, false);
    shx.view.setInt32(104 + 8 * i, lengths[i] / 2, false);
    v.setInt32(at, i + 1, false);
    v.setInt32(at + 4, lengths[i] / 2, false);
    let p = at + 8;
    if (!r) {
      v.setInt32(p, 0, true);
    } else if (type === 1) {
      v.setInt32(p, 1, true);
      v.setFloat64(p + 4, r.points[0][0], true);
      v.setFloat64(p + 12, r.points[0][1], true);
    } else {
      const points = type === MULTIPOINT ? r.points : r.parts.flat();
      v.setInt32(p, type, true);
      box(points).forEach((n, k) => v.setFloat64(p + 4 + 8 * k, n, true));
      p += 36;
      if (type === MULTIPOINT) {
        v.setInt32(p, points.length, true);
        p += 4;
      } else {
        v.setInt32(p, r.parts.length, true);
        v.setInt32(p + 4, points.length, true);
        p += 8;
        let start = 0;
        for (const part of r.parts) {
          v.setInt32(p, start, true);
          start += part.length;
          p += 4;
        }
      }
      for (const q of points) {
        v.setFloat64(p, q[0], true);
        v.setFloat64(p + 8, q[1], true);
        p += 16;
      }
    }
    at += 8 + lengths[i];
  });
  return { shp: shp.bytes, shx: shx.bytes };
}

const encoder = new TextEncoder();
const MAX_TEXT_BYTES = 254;
const MAX_NUMBER_WIDTH = 24;

/** A property key as a DBF field name: ASCII letters, digits and "_", at most 10 bytes, unique. */
function fieldNames(keys: readonly string[]): string[] {
  const taken = new Set<string>();
  return keys.map((key) => {
    const ascii =
      key
        .normalize('NFD')
        .replace(/[\u0300-\u036f]/g, '')
        .replace(/[đĐ]/g, (c) => (c === 'đ' ? 'd' : 'D'))
        .replace(/[^A-Za-z0-9_]/g, '_')
        .slice(0, 10) || 'truong';
    let name = ascii;
    for (let n = 1; taken.has(name.toUpperCase()); n++) name = ascii.slice(0, 10 - String(n).length - 1) + '_' + n;
    taken.add(name.toUpperCase());
    return name;
  });
}

/** UTF-8 bytes of a text, cut at a character boundary to fit `max`. */
function utf8Fit(text: string, max: number): Uint8Array {
  const bytes = encoder.encode(text);
  if (bytes.length <= max) return bytes;
  let end = max;
  while (end > 0 && (bytes[end] & 0xc0) === 0x80) end--;
  return bytes.subarray(0, end);
}

interface Field {
  name: string;
  key: string;
  type: 'C' | 'N' | 'L';
  width: number;
  decimals: number;
}

function decimalsOf(n: number): number {
  const text = String(n);
  const dot = text.indexOf('.');
  return /e/i.test(text) ? 15 : dot < 0 ? 0 : text.length - dot - 1;
}

function fieldOf(key: string, name: string, values: readonly unknown[]): Field {
  const present = values.filter((v) => v !== null && v !== undefined && v !== '');
  if (present.length > 0 && present.every((v) => typeof v === 'boolean')) return { name, key, type: 'L', width: 1, decimals: 0 };
  if (present.length > 0 && present.every((v) => typeof v === 'number' && Number.isFinite(v))) {
    const numbers = present as number[];
    const decimals = Math.min(15, Math.max(...numbers.map(decimalsOf)));
    const width = Math.max(...numbers.map((n) => n.toFixed(decimals).length));
    if (width <= MAX_NUMBER_WIDTH) return { name, key, type: 'N', width, decimals };
  }
  const width = Math.max(1, ...present.map((v) => utf8Fit(textOf(v), MAX_TEXT_BYTES).length));
  return { name, key, type: 'C', width, decimals: 0 };
}

function textOf(v: unknown): string {
  return typeof v === 'object' ? JSON.stringify(v) : String(v);
}

function dbfFile(features: readonly Feature[]): Uint8Array {
  const keys: string[] = [];
  const seen = new Set<string>();
  for (const f of features) for (const k of Object.keys(f.properties ?? {})) if (!seen.has(k)) seen.add(k), keys.push(k);
  const names = fieldNames(keys);
  const fields = keys.map((k, i) => fieldOf(k, names[i], features.map((f) => f.properties?.[k])));
  const headerLength = 32 + 32 * fields.length + 1;
  const recordLength = 1 + fields.reduce((n, f) => n + f.width, 0);
  const out = new Bytes(headerLength + recordLength * features.length + 1);
  const v = out.view;
  const bytes = out.bytes;
  const now = new Date();
  v.setUint8(0, 0x03);
  v.setUint8(1, now.getFullYear() - 1900);
  v.setUint8(2, now.getMonth() + 1);
  v.setUint8(3, now.getDate());
  v.setUint32(4, features.length, true);
  v.setUint16(8, headerLength, true);
  v.setUint16(10, recordLength, true);
  fields.forEach((f, i) => {
    const at = 32 + 32 * i;
    bytes.set(encoder.encode(f.name), at);
    v.setUint8(at + 11, f.type.charCodeAt(0));
    v.setUint8(at + 16, f.width);
    v.setUint8(at + 17, f.decimals);
  });
  v.setUint8(headerLength - 1, 0x0d);
  let at = headerLength;
  for (const feature of features) {
    bytes.fill(0x20, at, at + recordLength);
    let p = at + 1;
    for (const f of fields) {
      const value = feature.properties?.[f.key];
      if (value !== null && value !== undefined) {
        let cell: Uint8Array;
        if (f.type === 'N') cell = encoder.encode((value as number).toFixed(f.decimals).padStart(f.width));
        else if (f.type === 'L') cell = encoder.encode(value ? 'T' : 'F');
        else cell = utf8Fit(textOf(value), f.width);
        bytes.set(cell, p);
      }
      p += f.width;
    }
    at += recordLength;
  }
  v.setUint8(at, 0x1a);
  return bytes;
}

/**
 * The files of a collection written as Shapefiles named after `base`, with
 * `prj` as each one's .prj: file name → bytes.
 */
export function shapefileFiles(collection: FeatureCollection, base: string, prj: string): Record<string, Uint8Array> {
  const byFamily = new Map<Family, { features: Feature[]; shapes: (Shapes | null)[] }>();
  const nulls: Feature[] = [];
  for (const f of collection.features) {
    const parts = members(f.geometry as Geometry | null);
    const families = new Map<Family, Shapes>();
    for (const g of parts) {
      const family = familyOf(g.type);
      if (!family) continue;
      let s = families.get(family);
      if (!s) families.set(family, (s = { points: [], parts: [] }));
      addShapes(s, g);
    }
    if (families.size === 0) nulls.push(f);
    for (const [family, shapes] of families) {
      let group = byFamily.get(family);
      if (!group) byFamily.set(family, (group = { features: [], shapes: [] }));
      group.features.push(f);
      group.shapes.push(shapes.points.length + shapes.parts.length > 0 ? shapes : null);
    }
  }
  // Features without a shape are kept as null records of the first file.
  if (byFamily.size === 0) byFamily.set('point', { features: [], shapes: [] });
  const first = byFamily.values().next().value!;
  for (const f of nulls) {
    first.features.push(f);
    first.shapes.push(null);
  }
  const files: Record<string, Uint8Array> = {};
  const cpg = encoder.encode('UTF-8');
  const prjBytes = encoder.encode(prj);
  for (const [family, { features, shapes }] of byFamily) {
    const name = byFamily.size > 1 ? base + SUFFIX[family] : base;
    const multi = family === 'point' && shapes.some((s) => s && s.points.length > 1);
    const { shp, shx } = shpFiles(multi ? MULTIPOINT : SHAPE_TYPE[family], shapes);
    files[name + '.shp'] = shp;
    files[name + '.shx'] = shx;
    files[name + '.dbf'] = dbfFile(features);
    files[name + '.prj'] = prjBytes;
    files[name + '.cpg'] = cpg;
  }
  return files;
}
