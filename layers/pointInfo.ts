// What the information panel derives from a clicked point: property rows of
// a feature, the ward containing the point, and the imported and reference
// features found there. Plain functions of their inputs.
import { pointInPolygon, type Position } from '../map/geometry';
import type { MapClick, OverlayHit } from '../map/types';
import type { Feature, FeatureCollection } from '../userdata/geojson';

/** Vietnamese labels of feature property keys; other keys are shown as they are. */
export const PROPERTY_LABELS: Readonly<Record<string, string>> = {
  name: 'Tên',
  ten: 'Tên',
  ref: 'Số hiệu',
  kind: 'Loại',
  operator: 'Đơn vị vận hành',
  status: 'Tình trạng',
  so_quyet_dinh: 'Số quyết định',
  ngay_ban_hanh: 'Ngày ban hành',
  ky_hieu: 'Ký hiệu ô đất',
  chuc_nang: 'Chức năng',
  mat_do: 'Mật độ xây dựng',
  tang_cao: 'Tầng cao',
  hsd: 'Hệ số sử dụng đất',
  dien_tich: 'Diện tích',
  admin_level: 'Cấp hành chính',
  source: 'Nguồn',
  osm_id: 'Mã OSM',
  'name:en': 'Tên tiếng Anh',
  line: 'Tuyến',
};

/** Longest value text shown whole (UTF-16 code units); longer ones are cut. */
const MAX_VALUE_LENGTH = 140;
const CUT_LENGTH = 137;

export type PropertyRow = readonly [label: string, value: string];

/**
 * Label and value text of the displayable properties, in their order: values
 * that are null, missing, empty text, objects or arrays are left out, and so
 * are keys beginning with "_"; at most `limit` rows; long texts cut with "…".
 */
export function propertyRows(properties: Record<string, unknown> | null | undefined, limit = 14): PropertyRow[] {
  const rows: PropertyRow[] = [];
  if (!properties || typeof properties !== 'object') return rows;
  for (const [key, value] of Object.entries(properties)) {
    if (rows.length >= limit) break;
    if (key.startsWith('_')) continue;
    if (value === null || value === undefined || value === '' || typeof value === 'object') continue;
    if (typeof value === 'function' || typeof value === 'symbol') continue;
    let text = String(value);
    if (text.length > MAX_VALUE_LENGTH) text = text.slice(0, CUT_LENGTH) + '…';
    rows.push([Object.hasOwn(PROPERTY_LABELS, key) ? PROPERTY_LABELS[key] : key, text]);
  }
  return rows;
}

/** Name of the first ward whose polygon contains the position; undefined when none does or it has no text name. */
export function wardAt(position: Position, wards: FeatureCollection | null | undefined): string | undefined {
  if (!wards) return undefined;
  for (const feature of wards.features) {
    if (pointInPolygon(position, feature.geometry)) {
      const name = feature.properties?.name;
      return typeof name === 'string' ? name : undefined;
    }
  }
  return undefined;
}

/** "21.028700, 105.852500": latitude first, six decimals, full stop as decimal mark. */
export function coordinateText(lngLat: readonly [number, number]): string {
  return `${lngLat[1].toFixed(6)}, ${lngLat[0].toFixed(6)}`;
}

/** The least an imported layer must carry for the point tests. */
export interface PointUserLayer {
  id: string;
  /** Absent while the layer's features are still being rebuilt (it hits nothing meanwhile). */
  data?: FeatureCollection;
}

export interface UserHit<L extends PointUserLayer> {
  layer: L;
  feature: Feature;
}

/** Imported features listed per layer at a point. */
export const USER_HITS_PER_LAYER = 5;

/**
 * Where the polygons of one collection lie: a grid of cells over their
 * common box, each listing (in input order) the polygon features whose box
 * meets it. A point is then tested only against the polygons of its cell.
 */
export interface PolygonIndex {
  /** Polygon and MultiPolygon features, in input order. */
  features: Feature[];
  /** Box of each of them: west, south, east, north. */
  boxes: Float64Array;
  west: number;
  south: number;
  east: number;
  north: number;
  cellW: number;
  cellH: number;
  cols: number;
  rows: number;
  /** Per cell, the numbers (into `features`) of the polygons meeting it, ascending. */
  cells: (number[] | undefined)[];
}

/** Cells per side at most; a few polygons per cell for city-sized parcels files. */
const MAX_GRID_SIDE = 512;

const indexes = new WeakMap<FeatureCollection, PolygonIndex>();

function polygonBox(geometry: Feature['geometry'], out: Float64Array, at: number): void {
  let w = Infinity;
  let s = Infinity;
  let e = -Infinity;
  let n = -Infinity;
  const polys =
    geometry?.type === 'Polygon' ? [geometry.coordinates] : geometry?.type === 'MultiPolygon' ? geometry.coordinates : [];
  for (const poly of polys) {
    // Only the outer ring bounds the polygon.
    const ring = poly[0];
    if (!ring) continue;
    for (const p of ring) {
      if (p[0] < w) w = p[0];
      if (p[0] > e) e = p[0];
      if (p[1] < s) s = p[1];
      if (p[1] > n) n = p[1];
    }
  }
  out[at] = w;
  out[at + 1] = s;
  out[at + 2] = e;
  out[at + 3] = n;
}

/** Features handled between two pauses while an index is built in the background. */
const INDEX_STEP = 5000;

/** Builds the index of a collection, pausing (yielding) every few thousand features. */
function* indexSteps(collection: FeatureCollection): Generator<void, PolygonIndex> {
  const features = collection.features.filter((f) => f.geometry?.type === 'Polygon' || f.geometry?.type === 'MultiPolygon');
  const boxes = new Float64Array(features.length * 4);
  let west = Infinity;
  let south = Infinity;
  let east = -Infinity;
  let north = -Infinity;
  for (let i = 0; i < features.length; i++) {
    if (i % INDEX_STEP === INDEX_STEP - 1) yield;
    polygonBox(features[i].geometry, boxes, i * 4);
    if (!(boxes[i * 4] <= boxes[i * 4 + 2])) continue;
    west = Math.min(west, boxes[i * 4]);
    south = Math.min(south, boxes[i * 4 + 1]);
    east = Math.max(east, boxes[i * 4 + 2]);
    north = Math.max(north, boxes[i * 4 + 3]);
  }
  const side = Math.max(1, Math.min(MAX_GRID_SIDE, Math.ceil(Math.sqrt(features.length / 2))));
  const cols = side;
  const rows = side;
  const cellW = east > west ? (east - west) / cols : 1;
  const cellH = north > south ? (north - south) / rows : 1;
  const cells: (number[] | undefined)[] = new Array(cols * rows);
  const col = (x: number) => Math.min(cols - 1, Math.max(0, Math.floor((x - west) / cellW)));
  const row = (y: number) => Math.min(rows - 1, Math.max(0, Math.floor((y - south) / cellH)));
  for (let i = 0; i < features.length; i++) {
    if (i % INDEX_STEP === INDEX_STEP - 1) yield;
    const w = boxes[i * 4];
    const e = boxes[i * 4 + 2];
    if (!(w <= e)) continue;
    const c0 = col(w);
    const c1 = col(e);
    const r0 = row(boxes[i * 4 + 1]);
    const r1 = row(boxes[i * 4 + 3]);
    for (let r = r0; r <= r1; r++) {
      for (let c = c0; c <= c1; c++) (cells[r * cols + c] ??= []).push(i);
    }
  }
  return { features, boxes, west, south, east, north, cellW, cellH, cols, rows, cells };
}

/** The polygon index of a collection, built on first use and kept while the collection lives. */
export function polygonIndex(collection: FeatureCollection): PolygonIndex {
  const known = indexes.get(collection);
  if (known) return known;
  const steps = indexSteps(collection);
  let step = steps.next();
  while (!step.done) step = steps.next();
  indexes.set(collection, step.value);
  return step.value;
}

const warming = new WeakSet<FeatureCollection>();

/**
 * Builds the index of a collection ahead of the first click, a few thousand
 * features per task of the page, so that neither the build nor the click
 * holds the page for long.
 */
export async function warmPolygonIndex(collection: FeatureCollection): Promise<void> {
  if (indexes.has(collection) || warming.has(collection)) return;
  warming.add(collection);
  try {
    const steps = indexSteps(collection);
    for (let step = steps.next(); ; step = steps.next()) {
      if (step.done) {
        if (!indexes.has(collection)) indexes.set(collection, step.value);
        return;
      }
      await new Promise((resolve) => setTimeout(resolve, 0));
      // Built meanwhile by a click.
      if (indexes.has(collection)) return;
    }
  } finally {
    warming.delete(collection);
  }
}

/** The features of an index containing the position, in input order, at most `limit`. */
export function polygonsAt(index: PolygonIndex, position: Position, limit: number): Feature[] {
  const [x, y] = position;
  if (!(x >= index.west && x <= index.east && y >= index.south && y <= index.north)) return [];
  // A point on the far edge of the box belongs to the last cell.
  const col = Math.min(index.cols - 1, Math.floor((x - index.west) / index.cellW));
  const row = Math.min(index.rows - 1, Math.floor((y - index.south) / index.cellH));
  const found: Feature[] = [];
  for (const i of index.cells[row * index.cols + col] ?? []) {
    const b = i * 4;
    if (x < index.boxes[b] || x > index.boxes[b + 2] || y < index.boxes[b + 1] || y > index.boxes[b + 3]) continue;
    const feature = index.features[i];
    if (!pointInPolygon(position, feature.geometry)) continue;
    found.push(feature);
    if (found.length >= limit) break;
  }
  return found;
}

/**
 * The imported polygons containing the position: for each layer in list
 * order, its first five Polygon or MultiPolygon features there. Visibility on
 * the map does not matter; lines and points are never listed.
 */
export function userHitsAt<L extends PointUserLayer>(position: Position, layers: readonly L[]): UserHit<L>[] {
  const hits: UserHit<L>[] = [];
  for (const layer of layers) {
    if (!layer.data) continue;
    for (const feature of polygonsAt(polygonIndex(layer.data), position, USER_HITS_PER_LAYER)) {
      hits.push({ layer, feature });
    }
  }
  return hits;
}

/** Overlay id of the ward boundaries, whose hits the exact ward test replaces. */
export const WARD_LAYER_ID = 'dia-gioi-xa';

/** The click's reference features: not the wards and not imported layers, in the renderer's order. */
export function referenceHits(click: Pick<MapClick, 'features'>): OverlayHit[] {
  return click.features.filter((h) => !h.overlayId.startsWith('user-') && h.overlayId !== WARD_LAYER_ID);
}
