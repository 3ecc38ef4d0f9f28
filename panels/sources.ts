// What the sources panel shows, as plain data: the outside data sources and
// the legal documents gathered from the catalog.
import { CONFIG } from '../app/config';
import type { CatalogLayer, LegalDocument } from '../layers/catalog';

export interface DataSource {
  name: string;
  url: string;
  use: string;
}

export const DATA_SOURCES: readonly DataSource[] = [
  {
    name: 'Cổng thông tin quy hoạch, kế hoạch sử dụng đất Hà Nội',
    url: CONFIG.planningPortal,
    use: 'Tra cứu chính thức — ứng dụng chỉ liên kết, không sao chép dữ liệu.',
  },
  { name: 'Hệ thống văn bản TP Hà Nội', url: CONFIG.legalDocumentPortal, use: 'Đối chiếu số hiệu, hiệu lực văn bản.' },
  {
    name: 'OpenStreetMap',
    url: CONFIG.osmCopyright,
    use: 'Đường phố, số nhà, địa danh, metro, ranh giới tham khảo — ODbL 1.0.',
  },
  {
    name: 'OpenMapTiles',
    url: CONFIG.openMapTilesSite,
    // The 2021 OpenStreetMap vector tiles (OpenMapTiles schema) the basemap fills
    // the wards the OSM extracts lack from.
    use: 'Đường, nhà, mặt nước, sử dụng đất, địa danh của bản đồ nền nơi bản trích OSM còn thiếu (ô vector OSM 2021) — © OpenMapTiles, © OpenStreetMap contributors, ODbL 1.0.',
  },
  {
    name: 'Protomaps basemap',
    url: CONFIG.protomapsSite,
    // Our archive is cut from OpenStreetMap by our own tools; Protomaps gives
    // its tile schema and the style that draws it.
    use: 'Lược đồ và kiểu của gói bản đồ nền ngoại tuyến (dữ liệu OSM, ODbL).',
  },
  {
    name: 'OpenFreeMap',
    url: CONFIG.openFreeMapSite,
    use: 'Bản đồ nền vector trực tuyến (dữ liệu OSM, OpenMapTiles).',
  },
  {
    name: 'Nominatim',
    url: CONFIG.nominatimPolicy,
    use: 'Tìm trực tuyến dự phòng, chỉ khi người dùng bấm, ≤ 1 yêu cầu/giây.',
  },
];

export interface GatheredDocument {
  doc: LegalDocument;
  /** Titles of the catalog layers that list the document, in catalog order. */
  layers: string[];
}

/**
 * Every document the catalog records, once per number, with the layers that
 * rest on it; newest issue date first, undated last, ties in catalog order.
 */
export function gatherDocuments(catalog: readonly CatalogLayer[]): GatheredDocument[] {
  const byNumber = new Map<string, GatheredDocument>();
  for (const layer of catalog) {
    for (const doc of layer.documents) {
      let entry = byNumber.get(doc.number);
      if (!entry) {
        entry = { doc, layers: [] };
        byNumber.set(doc.number, entry);
      }
      entry.layers.push(layer.title);
    }
  }
  const date = (g: GatheredDocument) => g.doc.issuedDate ?? '';
  // Array.prototype.sort is stable, so equal dates keep the gathering order.
  return [...byNumber.values()].sort((a, b) => (date(a) < date(b) ? 1 : date(a) > date(b) ? -1 : 0));
}

/** The "Dữ liệu" cell of a catalog layer. */
export function dataCell(layer: CatalogLayer, userLayers: readonly { targetLayerId?: string | null }[]): string {
  if (layer.dataStatus === 'available') return 'Có';
  return userLayers.some((u) => u.targetLayerId === layer.id) ? 'Tự nhập' : 'Thiếu';
}
