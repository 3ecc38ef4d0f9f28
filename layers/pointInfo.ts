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
  data: FeatureCollection;
}

export interface UserHit<L extends PointUserLayer> {
  layer: L;
  feature: Feature;
}

/** Imported features listed per layer at a point. */
export const USER_HITS_PER_LAYER = 5;

/**
 * The imported polygons containing the position: for each layer in list
 * order, its first five Polygon or MultiPolygon features there. Visibility on
 * the map does not matter; lines and points are never listed.
 */
export function userHitsAt<L extends PointUserLayer>(position: Position, layers: readonly L[]): UserHit<L>[] {
  const hits: UserHit<L>[] = [];
  for (const layer of layers) {
    let n = 0;
    for (const feature of layer.data.features) {
      const type = feature.geometry?.type;
      if (type !== 'Polygon' && type !== 'MultiPolygon') continue;
      if (!pointInPolygon(position, feature.geometry)) continue;
      hits.push({ layer, feature });
      if (++n >= USER_HITS_PER_LAYER) break;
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
