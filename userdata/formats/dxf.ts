// CAD drawings saved as DXF: lines and polylines (closed ones as areas),
// hatch boundaries as areas, points, block insertion points, and texts,
// which name the area they sit in or stand as points of their own. Each
// feature keeps its CAD layer. Positions are as drawn (VN-2000 metres as a
// rule; the import offers the grids), scaled to metres when the header
// says the drawing is in millimetres, centimetres or kilometres.
import DxfParser from 'dxf-parser';
import { forEachPosition, pointInPolygon, type AnyGeometry } from '../../map/geometry';
import { GeoJsonError } from '../geojson';
import { type FormatChoice, type FormatFile, type FormatRead, type RawFeature } from './formatRead';
import { HatchHandler, type HatchEntity } from './dxfHatch';
import { decodeText, detectEncoding } from './textEncodings';

const TRUNCATED = 'Tệp DXF bị cắt cụt: thiếu phần kết thúc (EOF). Hãy lưu lại tệp từ phần mềm CAD rồi nhập lại.';
const UNREADABLE = 'Không đọc được tệp DXF: nội dung không đúng cấu trúc DXF dạng văn bản (ASCII).';
const NO_ENTITIES = 'Tệp DXF không có phần ENTITIES (các đối tượng của bản vẽ).';
/**
 * Metres per drawing unit by the header's $INSUNITS, for the metric units.
 * Inches and feet are left as they are: they are the default of imperial
 * drawing templates (and of some writers) and no drawing around the city is
 * made in them.
 */
const UNIT_METRES: Readonly<Record<number, number>> = { 4: 0.001, 5: 0.01, 6: 1, 7: 1000, 14: 0.1 };

interface Point2 {
  x: number;
  y: number;
}

type Entity = {
  type: string;
  layer?: string;
  inPaperSpace?: boolean;
  vertices?: Point2[];
  shape?: boolean;
  isPolyfaceMesh?: boolean;
  isPolygonMesh?: boolean;
  position?: Point2;
  startPoint?: Point2;
  text?: string;
  name?: string;
  /** A hatch's boundaries (see dxfHatch.ts). */
  rings?: HatchEntity['rings'];
};

/** Text of a TEXT or MTEXT as shown: Unicode escapes resolved, formatting codes taken out. */
export function plainDxfText(raw: string): string {
  return raw
    .replace(/\\U\+([0-9A-Fa-f]{4})/g, (_, hex: string) => String.fromCharCode(parseInt(hex, 16)))
    .replace(/\\[PX]/g, ' ')
    .replace(/\\~/g, ' ')
    .replace(/\\[ACFHQTWfhc][^;\\{}]*;/g, '')
    .replace(/\\[LlOoKk]/g, '')
    .replace(/\\S([^;]*)\^([^;]*);/g, '$1/$2')
    .replace(/\\([\\{}])/g, '$1')
    .replace(/[{}]/g, '')
    .replace(/%%[cC]/g, 'Ø')
    .replace(/%%[dD]/g, '°')
    .replace(/%%[pP]/g, '±')
    .replace(/\s+/g, ' ')
    .trim()
    .normalize('NFC');
}

/** The drawing ends with its end-of-file group. */
function ended(text: string): boolean {
  return /(?:^|\n)[ \t]*0[ \t]*\r?\n[ \t]*EOF$/.test(text.slice(-256).trimEnd());
}

function ringOf(vertices: readonly Point2[], scale: number): number[][] {
  const ring = vertices.map((v) => [v.x * scale, v.y * scale]);
  const [fx, fy] = ring[0];
  const [lx, ly] = ring[ring.length - 1];
  if (fx !== lx || fy !== ly) ring.push([fx, fy]);
  return ring;
}

/** Areas whose box holds a point, found through a coarse grid of boxes. */
class AreaGrid {
  private readonly cells = new Map<string, number[]>();
  private readonly size: number;
  constructor(private readonly boxes: readonly [number, number, number, number][]) {
    let span = 0;
    for (const b of boxes) span = Math.max(span, b[2] - b[0], b[3] - b[1]);
    this.size = span > 0 ? span : 1;
    boxes.forEach((b, i) => {
      for (let cx = Math.floor(b[0] / this.size); cx <= Math.floor(b[2] / this.size); cx++) {
        for (let cy = Math.floor(b[1] / this.size); cy <= Math.floor(b[3] / this.size); cy++) {
          const key = cx + ',' + cy;
          const list = this.cells.get(key);
          if (list) list.push(i);
          else this.cells.set(key, [i]);
        }
      }
    });
  }
  around(x: number, y: number): number[] {
    const list = this.cells.get(Math.floor(x / this.size) + ',' + Math.floor(y / this.size)) ?? [];
    return list.filter((i) => {
      const b = this.boxes[i];
      return x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3];
    });
  }
}

function boxOf(geometry: AnyGeometry): [number, number, number, number] {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  forEachPosition(geometry, (p) => {
    if (p[0] < x0) x0 = p[0];
    if (p[1] < y0) y0 = p[1];
    if (p[0] > x1) x1 = p[0];
    if (p[1] > y1) y1 = p[1];
  });
  return [x0, y0, x1, y1];
}

/** Planar area of an outer ring, in drawing units (only compared between areas). */
function planeArea(ring: number[][]): number {
  let a = 0;
  for (let i = 1; i < ring.length; i++) a += ring[i - 1][0] * ring[i][1] - ring[i][0] * ring[i - 1][1];
  return Math.abs(a / 2);
}

/** Hatch rings as one polygon (the largest ring outside, the rings inside it as holes) or several. */
function hatchGeometry(rings: number[][][]): RawFeature['geometry'] {
  const sorted = [...rings].sort((a, b) => planeArea(b) - planeArea(a));
  const polygons: number[][][][] = [];
  for (const ring of sorted) {
    const outer = polygons.find((poly) => pointInPolygon(ring[0] as [number, number], { type: 'Polygon', coordinates: [poly[0] as [number, number][]] }));
    if (outer) outer.push(ring);
    else polygons.push([ring]);
  }
  return polygons.length === 1 ? { type: 'Polygon', coordinates: polygons[0] } : { type: 'MultiPolygon', coordinates: polygons };
}

export async function readDxf(file: FormatFile, choice: FormatChoice): Promise<FormatRead> {
  const encoding = choice.encoding ?? detectEncoding(file.bytes);
  const text = decodeText(file.bytes, encoding);
  if (!ended(text)) throw new GeoJsonError(TRUNCATED);
  const parser = new DxfParser();
  parser.registerEntityHandler(HatchHandler as never);
  let dxf;
  try {
    dxf = parser.parseSync(text);
  } catch {
    throw new GeoJsonError(UNREADABLE);
  }
  if (!dxf) throw new GeoJsonError(UNREADABLE);
  if (!dxf.entities) throw new GeoJsonError(NO_ENTITIES);
  const units = Number((dxf.header as Record<string, unknown> | undefined)?.['$INSUNITS'] ?? 0);
  const scale = UNIT_METRES[units] ?? 1;
  const at = (p: Point2 | undefined) => (p && Number.isFinite(p.x) && Number.isFinite(p.y) ? [p.x * scale, p.y * scale] : null);

  const features: RawFeature[] = [];
  const areas: number[] = [];
  const labels: { position: number[]; label: string; layer: string }[] = [];
  const add = (layer: string, geometry: RawFeature['geometry'], extra: Record<string, unknown> = {}) => {
    features.push({ type: 'Feature', properties: { layer, ...extra }, geometry });
    return features.length - 1;
  };
  for (const e of dxf.entities as unknown as Entity[]) {
    if (e.inPaperSpace) continue;
    const layer = plainDxfText(String(e.layer ?? '0'));
    switch (e.type) {
      case 'LINE':
        if (e.vertices && e.vertices.length >= 2) add(layer, { type: 'LineString', coordinates: e.vertices.slice(0, 2).map((v) => [v.x * scale, v.y * scale]) });
        break;
      case 'LWPOLYLINE':
      case 'POLYLINE': {
        if (e.isPolyfaceMesh || e.isPolygonMesh) break;
        const vertices = (e.vertices ?? []).filter((v) => Number.isFinite(v.x) && Number.isFinite(v.y));
        if (e.shape && vertices.length >= 3) areas.push(add(layer, { type: 'Polygon', coordinates: [ringOf(vertices, scale)] }));
        else if (vertices.length >= 2) add(layer, { type: 'LineString', coordinates: vertices.map((v) => [v.x * scale, v.y * scale]) });
        break;
      }
      case 'HATCH':
        if (e.rings && e.rings.length > 0) {
          areas.push(add(layer, hatchGeometry(e.rings.map((r) => r.map(([x, y]) => [x * scale, y * scale])))));
        }
        break;
      case 'POINT': {
        const p = at(e.position);
        if (p) add(layer, { type: 'Point', coordinates: p });
        break;
      }
      case 'INSERT': {
        const p = at(e.position);
        if (p) add(layer, { type: 'Point', coordinates: p }, { block: plainDxfText(String(e.name ?? '')) });
        break;
      }
      case 'TEXT':
      case 'MTEXT': {
        const p = at(e.type === 'TEXT' ? e.startPoint : e.position);
        const label = plainDxfText(String(e.text ?? ''));
        if (p && label) labels.push({ position: p, label, layer });
        break;
      }
    }
  }

  // A text names the smallest area it sits in that has no name yet; any other text is a point.
  const boxes = areas.map((i) => boxOf(features[i].geometry as AnyGeometry));
  const grid = new AreaGrid(boxes);
  for (const t of labels) {
    let best = -1;
    let bestArea = Infinity;
    for (const k of grid.around(t.position[0], t.position[1])) {
      const f = features[areas[k]];
      if (f.properties.label !== undefined) continue;
      const geometry = f.geometry as AnyGeometry;
      if (!pointInPolygon(t.position as [number, number], geometry)) continue;
      const b = boxes[k];
      const area = (b[2] - b[0]) * (b[3] - b[1]);
      if (area < bestArea) {
        best = areas[k];
        bestArea = area;
      }
    }
    if (best >= 0) features[best].properties.label = t.label;
    else add(t.layer, { type: 'Point', coordinates: t.position }, { label: t.label });
  }
  return { collection: { type: 'FeatureCollection', features }, stated: null, encoding };
}
