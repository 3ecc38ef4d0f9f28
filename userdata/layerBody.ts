// The stored form of a user layer's features: the normalised FeatureCollection
// as UTF-8 JSON text in one Blob, with the byte ranges of its feature slices,
// and beside it the geometries alone, which is what the renderer fetches (a
// blob: URL). The text is what an export starts from and what the worker
// holding the layers' features reads (userdata/layerFeatures.ts); the slices
// let an export rebuild the collection on the page a few thousand features at
// a time, so no single step holds the main thread for long.
//
// Measured against a compact binary form (userdata/bench/node.bench.ts,
// userdata/bench/compactForm.ts): the binary form is about 30 % smaller and
// the page rebuilds the object tree from it about three times faster, but the
// renderer reads GeoJSON text only, so it would have to be kept twice or
// converted back on every start. The text is kept. The renderer's copy keeps
// the geometries alone, gathered into a few thousand groups: its parse, its
// tiling and every tile it sends to the page are then smaller
// (userdata/bench/chromium.bench.ts measures the whole way).
import type { Geometry, Position } from '../map/geometry';
import type { Feature, FeatureCollection } from './geojson';

/** Features per slice: about 250 kB of text for typical planning parcels. */
export const BODY_SLICE_FEATURES = 1000;

export interface LayerBody {
  /** `{"type":"FeatureCollection","features":[…]}` in UTF-8. */
  blob: Blob;
  /** Byte ranges [start, end) of the slices; each holds whole features separated by commas. */
  slices: readonly (readonly [number, number])[];
  /** Number of features. */
  count: number;
  /**
   * What the map draws: the features' geometries alone (no ids, no
   * properties, which the map's styles never read), as one
   * GeometryCollection whose members each gather up to `DRAWN_GROUP` parts
   * of one kind (polygons, lines, points) in the features' order: the
   * renderer draws each member as a feature of its own. A few thousand
   * features instead of one per parcel cost its worker far less to parse,
   * tile and send; groups stay small, so that a group seldom crosses a
   * tile's edge (what crosses one is cut, point by point, at every zoom).
   * The pixels are those of one feature per geometry: each kind has a
   * renderer layer of its own, and shapes of one kind share one colour and
   * width, so that their order between the kinds does not show. Absent in
   * layers stored before it was kept; the map then draws from `blob`.
   * Layers stored with one member per geometry draw the same.
   */
  drawing?: Blob;
}

const HEAD = '{"type":"FeatureCollection","features":[';
const TAIL = ']}';
const DRAWING_HEAD = '{"type":"GeometryCollection","geometries":[';

/** Parts of one kind a member of the map's copy gathers at most. */
export const DRAWN_GROUP = 64;

/** The kinds of the map's copy, in the order of its members, with the type of their members. */
const DRAWN_KINDS = [
  ['polygons', 'MultiPolygon'],
  ['lines', 'MultiLineString'],
  ['points', 'MultiPoint'],
] as const;
type DrawnKind = (typeof DRAWN_KINDS)[number][0];

/** Parts of geometries by kind. */
interface Drawn {
  polygons: Position[][][];
  lines: Position[][];
  points: Position[];
}

/** Adds a geometry's parts to their kinds (members of a collection too, at any depth). */
function gather(geometry: Geometry, drawn: Drawn): void {
  switch (geometry.type) {
    case 'Point':
      drawn.points.push(geometry.coordinates);
      break;
    case 'MultiPoint':
      for (const p of geometry.coordinates) drawn.points.push(p);
      break;
    case 'LineString':
      drawn.lines.push(geometry.coordinates);
      break;
    case 'MultiLineString':
      for (const l of geometry.coordinates) drawn.lines.push(l);
      break;
    case 'Polygon':
      drawn.polygons.push(geometry.coordinates);
      break;
    case 'MultiPolygon':
      for (const p of geometry.coordinates) drawn.polygons.push(p);
      break;
    case 'GeometryCollection':
      for (const g of geometry.geometries) gather(g, drawn);
      break;
  }
}

/** Builds the body of a normalised collection; `onSlice` is told after each slice (for progress). */
export function encodeBody(collection: FeatureCollection, onSlice?: (done: number) => void): LayerBody {
  const parts: BlobPart[] = [HEAD];
  // The map's copy: the parts not yet in a member, and each kind's members as text.
  const pending: Drawn = { polygons: [], lines: [], points: [] };
  const members: Record<DrawnKind, string[]> = { polygons: [], lines: [], points: [] };
  const flush = (all: boolean) => {
    for (const [kind, type] of DRAWN_KINDS) {
      const list: unknown[] = pending[kind];
      let at = 0;
      for (; list.length - at >= DRAWN_GROUP || (all && at < list.length); at += DRAWN_GROUP) {
        members[kind].push(JSON.stringify({ type, coordinates: list.slice(at, at + DRAWN_GROUP) }));
      }
      list.splice(0, at);
    }
  };
  const slices: [number, number][] = [];
  let at = HEAD.length;
  const features = collection.features;
  for (let i = 0; i < features.length; i += BODY_SLICE_FEATURES) {
    const slice = features.slice(i, i + BODY_SLICE_FEATURES);
    const text = JSON.stringify(slice).slice(1, -1);
    if (i > 0) {
      parts.push(',');
      at += 1;
    }
    for (const f of slice) if (f.geometry) gather(f.geometry, pending);
    flush(false);
    // The Blob encodes the text as UTF-8 once; its size is the slice's length in bytes.
    const piece = new Blob([text]);
    parts.push(piece);
    slices.push([at, at + piece.size]);
    at += piece.size;
    onSlice?.(Math.min(features.length, i + BODY_SLICE_FEATURES));
  }
  flush(true);
  parts.push(TAIL);
  const drawing: BlobPart[] = [];
  for (const [kind] of DRAWN_KINDS) for (const member of members[kind]) drawing.push(drawing.length > 0 ? ',' + member : member);
  return {
    blob: new Blob(parts, { type: 'application/geo+json' }),
    slices,
    count: features.length,
    drawing: new Blob([DRAWING_HEAD, ...drawing, TAIL], { type: 'application/geo+json' }),
  };
}

/**
 * The body of two runs of features, one after the other, from their bodies
 * (each made by encodeBody): the texts are joined without copying them.
 */
export function joinBodies(first: LayerBody, second: LayerBody): LayerBody {
  if (first.count === 0) return second;
  if (second.count === 0) return first;
  const inner = (blob: Blob, head: string) => blob.slice(head.length, blob.size - TAIL.length);
  const firstText = inner(first.blob, HEAD);
  const shift = firstText.size + 1;
  const parts: BlobPart[] = [HEAD, firstText, ',', inner(second.blob, HEAD), TAIL];
  const slices = [...first.slices, ...second.slices.map(([s, e]) => [s + shift, e + shift] as const)];
  let drawing: Blob | undefined;
  if (first.drawing && second.drawing) {
    const a = inner(first.drawing, DRAWING_HEAD);
    const b = inner(second.drawing, DRAWING_HEAD);
    drawing = new Blob([DRAWING_HEAD, a, ...(a.size && b.size ? [','] : []), b, TAIL], { type: 'application/geo+json' });
  }
  return { blob: new Blob(parts, { type: 'application/geo+json' }), slices, count: first.count + second.count, drawing };
}

/** A well-formed body: ranges in order inside the blob. */
export function isLayerBody(v: unknown): v is LayerBody {
  if (typeof v !== 'object' || v === null) return false;
  const b = v as Partial<LayerBody>;
  if (typeof Blob === 'undefined' || !(b.blob instanceof Blob) || !Array.isArray(b.slices)) return false;
  if (typeof b.count !== 'number' || !(b.count >= 0)) return false;
  if (b.drawing !== undefined && !(b.drawing instanceof Blob)) return false;
  let last = 0;
  for (const s of b.slices) {
    if (!Array.isArray(s) || s.length !== 2 || !(s[0] >= last) || !(s[1] >= s[0]) || s[1] > b.blob.size) return false;
    last = s[1];
  }
  return true;
}

/** Slices being read while one is parsed. */
const READ_AHEAD_SLICES = 4;

/** Time one task of the page may spend parsing slices before it lets other tasks run. */
const PARSE_BUDGET_MS = 25;

/**
 * Lets other tasks of the page run (input, drawing), then resumes. A message
 * to a channel of our own comes back without the minimum delay nested timers
 * get (4 ms each, which over a few hundred slices adds up to seconds).
 */
function yieldToPage(): Promise<void> {
  if (typeof MessageChannel === 'undefined') return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/**
 * Rebuilds the collection from a body, as many slices per task of the page as
 * fit in a short budget. Rejects when the stored text is damaged (a slice
 * that is not a JSON array of features, or a count that does not match).
 */
export async function decodeBody(body: LayerBody): Promise<FeatureCollection> {
  const features: Feature[] = [];
  const slices = body.slices;
  // A few reads run ahead of the parsing, never all of them: the whole text
  // read at once would sit in memory beside the features built from it.
  const ahead: Promise<string>[] = [];
  const readSlice = (i: number) => {
    const [start, end] = slices[i];
    const pending = body.blob.slice(start, end).text();
    pending.catch(() => {});
    ahead.push(pending);
  };
  for (let i = 0; i < Math.min(READ_AHEAD_SLICES, slices.length); i++) readSlice(i);
  let taskStart = performance.now();
  for (let i = 0; i < slices.length; i++) {
    const text = await ahead.shift()!;
    if (i + READ_AHEAD_SLICES < slices.length) readSlice(i + READ_AHEAD_SLICES);
    const piece: unknown = JSON.parse('[' + text + ']');
    if (!Array.isArray(piece)) throw new Error('Dữ liệu lưu bị hỏng.');
    for (const f of piece) features.push(f as Feature);
    if (performance.now() - taskStart > PARSE_BUDGET_MS) {
      await yieldToPage();
      taskStart = performance.now();
    }
  }
  if (features.length !== body.count) throw new Error('Dữ liệu lưu bị hỏng.');
  return { type: 'FeatureCollection', features };
}
