// The catalog of map layers the application knows about, with the legal
// documents behind them and where their information comes from. Constant data
// compiled into the program: read everywhere, changed nowhere, never stored.
import { CONFIG } from '../app/config';

/** Legal standing of a layer, a document or an imported user layer. */
export type LegalStatus = 'approved' | 'adjusted' | 'draft' | 'expired' | 'existing' | 'unverified';

/** How the details of a legal document were confirmed. */
export type VerificationLevel = 'official' | 'press' | 'unverified';

/** Group of a catalog layer. */
export type LayerGroup = 'planning' | 'transport' | 'reference' | 'boundary';

/** Keys with a group heading: the catalog groups and the section of imported layers. */
export type GroupLabelKey = LayerGroup | 'user';

/** Shape a layer draws, which is also the shape of its legend swatch. */
export type LayerGeometry = 'fill' | 'line' | 'point';

export interface LayerSource {
  /** Text shown as the source. */
  name: string;
  /** Link target, opened outside the application. */
  url?: string;
  /** Licence line shown under the name. */
  license?: string;
}

export interface LegalDocument {
  /** Official number; unique in the catalog and the key documents are gathered by. */
  number: string;
  title: string;
  issuer: string;
  /** YYYY-MM-DD */
  issuedDate: string;
  /** YYYY-MM-DD */
  effectiveDate?: string;
  status: LegalStatus;
  verification: VerificationLevel;
  /** Where the details were read (newspapers, legal databases). */
  reference?: string;
  note?: string;
}

export interface CatalogLayer {
  id: string;
  group: LayerGroup;
  title: string;
  description: string;
  scale?: string;
  legalStatus: LegalStatus;
  documents: readonly LegalDocument[];
  dataStatus: 'available' | 'missing';
  /** Path of the layer's GeoJSON file relative to the application root; only when available. */
  dataUrl?: string;
  source: LayerSource;
  /** Date of the principal (first) document, YYYY-MM-DD. */
  issuedDate?: string;
  version: string;
  /** YYYY-MM-DD */
  updatedAt: string;
  /** #rrggbb */
  color: string;
  geometry: LayerGeometry;
  /** The planning layer whose present state this reference layer shows. */
  relatedTo?: string;
  notes?: string;
}

export const LEGAL_STATUS_LABELS: Readonly<Record<LegalStatus, string>> = {
  approved: 'Đã phê duyệt',
  adjusted: 'Đã điều chỉnh',
  draft: 'Dự thảo / đang lập',
  expired: 'Hết hiệu lực',
  existing: 'Hiện trạng',
  unverified: 'Chưa xác minh',
};

export const VERIFICATION_LABELS: Readonly<Record<VerificationLevel, string>> = {
  official: 'Đối chiếu bản gốc',
  press: 'Theo báo chí, chưa đối chiếu bản gốc',
  unverified: 'Chưa xác minh',
};

export const GROUP_LABELS: Readonly<Record<GroupLabelKey, string>> = {
  planning: 'Quy hoạch',
  transport: 'Giao thông',
  boundary: 'Địa giới hành chính',
  reference: 'Hiện trạng tham khảo',
  user: 'Dữ liệu tự nhập',
};

/** The order in which the layers panel shows the catalog groups. */
export const GROUP_ORDER: readonly LayerGroup[] = ['planning', 'transport', 'reference', 'boundary'];

/** Statuses offered when declaring an imported file; the first is the default. */
export const IMPORT_STATUS_ORDER: readonly LegalStatus[] = [
  'unverified',
  'approved',
  'adjusted',
  'draft',
  'expired',
  'existing',
];

/** Date of the last revision of every catalog entry. */
export const CATALOG_DATE = '2026-10-28';

export const LAYER_SOURCES = {
  planningPortal: {
    name: 'Cổng thông tin quy hoạch Hà Nội',
    url: CONFIG.planningPortal,
  },
  landUsePortal: {
    name: 'Cổng quy hoạch, kế hoạch sử dụng đất Hà Nội',
    // The city publishes land-use plans on its one planning portal.
    url: CONFIG.planningPortal,
  },
  openStreetMap: {
    name: 'OpenStreetMap (qua Overpass API)',
    url: CONFIG.osmCopyright,
    license: 'ODbL 1.0 — © OpenStreetMap contributors',
  },
  // The ward polygons we ship are not OpenStreetMap data: they were published
  // with the government's 2025 administrative-reorganisation map and reached us
  // through a public repository that states no licence; the list of units
  // (codes, names, merges) is the MIT-licensed dvhcvn data set.
  wardBoundaries: {
    name: 'Bản đồ sắp xếp đơn vị hành chính 2025 (dữ liệu nhà nước công bố)',
    url: CONFIG.wardBoundarySource,
    license: 'Chưa rõ giấy phép hình học; danh mục đơn vị theo dvhcvn (MIT)',
  },
  // The river centre line comes from Natural Earth, not OpenStreetMap.
  naturalEarth: {
    name: 'Natural Earth (sông ngòi tỷ lệ 1:10m)',
    url: CONFIG.naturalEarth,
    license: 'Phạm vi công cộng (public domain)',
  },
} as const satisfies Record<string, LayerSource>;

const DOC_2512: LegalDocument = {
  number: '2512/QĐ-UBND',
  title: 'Phê duyệt Quy hoạch tổng thể Thủ đô Hà Nội tầm nhìn 100 năm',
  issuer: 'UBND Thành phố Hà Nội',
  issuedDate: '2026-05-13',
  status: 'approved',
  verification: 'press',
  reference: 'Báo Pháp Luật Việt Nam, LuatVietnam (trích yếu)',
  note: 'Phạm vi toàn thành phố, 126 đơn vị hành chính cấp xã; các mốc 2035–2045–2065–2085.',
};

const DOC_1668: LegalDocument = {
  number: '1668/QĐ-TTg',
  title:
    'Phê duyệt Điều chỉnh tổng thể Quy hoạch chung xây dựng Thủ đô Hà Nội đến năm 2045, tầm nhìn đến năm 2065',
  issuer: 'Thủ tướng Chính phủ',
  issuedDate: '2024-12-27',
  status: 'approved',
  verification: 'press',
  reference: 'Tiền Phong, Thanh Tra, SGGP',
};

const DOC_1259: LegalDocument = {
  number: '1259/QĐ-TTg',
  title: 'Phê duyệt Quy hoạch chung xây dựng Thủ đô Hà Nội đến năm 2030 và tầm nhìn đến năm 2050',
  issuer: 'Thủ tướng Chính phủ',
  issuedDate: '2011-07-26',
  status: 'adjusted',
  verification: 'press',
  note: 'Được điều chỉnh tổng thể bởi Quyết định 1668/QĐ-TTg.',
};

const DOC_1569: LegalDocument = {
  number: '1569/QĐ-TTg',
  title: 'Phê duyệt Quy hoạch Thủ đô Hà Nội thời kỳ 2021–2030, tầm nhìn đến năm 2050',
  issuer: 'Thủ tướng Chính phủ',
  issuedDate: '2024-12-12',
  status: 'approved',
  verification: 'press',
};

const DOC_1045: LegalDocument = {
  number: '1045/QĐ-UBND',
  title: 'Phê duyệt Quy hoạch phân khu đô thị sông Hồng, tỷ lệ 1/5.000 (đoạn cầu Hồng Hà – cầu Mễ Sở)',
  issuer: 'UBND Thành phố Hà Nội',
  issuedDate: '2022-03-31',
  status: 'approved',
  verification: 'press',
  reference: 'Báo Luật sư Việt Nam, Báo Đấu thầu',
  note: 'Thành phố đang tổ chức lập điều chỉnh tổng thể đồ án; theo dõi văn bản mới trước khi sử dụng.',
};

/** Shared by the three transport-planning layers. */
const DOC_519: LegalDocument = {
  number: '519/QĐ-TTg',
  title: 'Điều chỉnh Quy hoạch giao thông vận tải Thủ đô Hà Nội đến năm 2030, tầm nhìn đến năm 2050',
  issuer: 'Thủ tướng Chính phủ',
  issuedDate: '2016-03-31',
  status: 'unverified',
  verification: 'unverified',
  note: 'Cần đối chiếu hiệu lực với Quy hoạch Thủ đô 1569/QĐ-TTg và các điều chỉnh sau.',
};

const DOC_1656: LegalDocument = {
  number: '1656/NQ-UBTVQH15',
  title: 'Sắp xếp các đơn vị hành chính cấp xã của Thành phố Hà Nội năm 2025',
  issuer: 'Ủy ban Thường vụ Quốc hội',
  issuedDate: '2025-06-16',
  effectiveDate: '2025-07-01',
  status: 'approved',
  verification: 'press',
  note: '126 đơn vị cấp xã: 51 phường, 75 xã. Không còn đơn vị hành chính cấp huyện từ 01/7/2025.',
};

const S = LAYER_SOURCES;
const D = CATALOG_DATE;

/** The fifteen layers in catalog order (also the listing order inside each group). */
export const CATALOG: readonly CatalogLayer[] = [
  {
    id: 'qh-tam-nhin-100-nam',
    group: 'planning',
    title: 'Quy hoạch tổng thể Thủ đô tầm nhìn 100 năm',
    description: 'Định hướng phát triển dài hạn toàn thành phố theo các mốc 2035, 2045, 2065, 2085.',
    legalStatus: 'approved',
    documents: [DOC_2512],
    dataStatus: 'missing',
    source: S.planningPortal,
    issuedDate: '2026-05-13',
    version: '2026.05',
    updatedAt: D,
    color: '#e2694a',
    geometry: 'fill',
    notes: 'Chưa có tệp hình học công bố công khai. Nhập GeoJSON từ hồ sơ chính thức để hiển thị.',
  },
  {
    id: 'qh-chung',
    group: 'planning',
    title: 'Quy hoạch chung xây dựng Thủ đô',
    description: 'Điều chỉnh tổng thể Quy hoạch chung đến năm 2045, tầm nhìn 2065 (thay cho đồ án 2011).',
    legalStatus: 'approved',
    documents: [DOC_1668, DOC_1259],
    dataStatus: 'missing',
    source: S.planningPortal,
    issuedDate: '2024-12-27',
    version: '2024.12',
    updatedAt: D,
    color: '#f2a541',
    geometry: 'fill',
  },
  {
    id: 'qh-thu-do-2021-2030',
    group: 'planning',
    title: 'Quy hoạch Thủ đô thời kỳ 2021–2030',
    description: 'Quy hoạch cấp tỉnh theo Luật Quy hoạch, tầm nhìn đến năm 2050.',
    legalStatus: 'approved',
    documents: [DOC_1569],
    dataStatus: 'missing',
    source: S.planningPortal,
    issuedDate: '2024-12-12',
    version: '2024.12',
    updatedAt: D,
    color: '#d9b44a',
    geometry: 'fill',
  },
  {
    id: 'qh-phan-khu',
    group: 'planning',
    title: 'Quy hoạch phân khu',
    description: 'Các đồ án phân khu đô thị tỷ lệ 1/2.000 – 1/5.000; mỗi đồ án có quyết định riêng.',
    scale: '1/2.000 – 1/5.000',
    legalStatus: 'unverified',
    documents: [],
    dataStatus: 'missing',
    source: S.planningPortal,
    version: '—',
    updatedAt: D,
    color: '#b07cf0',
    geometry: 'fill',
    notes: 'Khi nhập, ghi số quyết định của từng đồ án vào thuộc tính `so_quyet_dinh`.',
  },
  {
    id: 'qh-chi-tiet',
    group: 'planning',
    title: 'Quy hoạch chi tiết 1/500',
    description: 'Đồ án quy hoạch chi tiết, tổng mặt bằng tỷ lệ 1/500 theo từng dự án.',
    scale: '1/500',
    legalStatus: 'unverified',
    documents: [],
    dataStatus: 'missing',
    source: S.planningPortal,
    version: '—',
    updatedAt: D,
    color: '#ef6fa6',
    geometry: 'fill',
  },
  {
    id: 'qh-su-dung-dat',
    group: 'planning',
    title: 'Quy hoạch sử dụng đất',
    description: 'Quy hoạch, kế hoạch sử dụng đất — tra cứu chính thức tại cổng của Thành phố.',
    legalStatus: 'unverified',
    documents: [],
    dataStatus: 'missing',
    source: S.landUsePortal,
    version: '—',
    updatedAt: D,
    color: '#5fbf6a',
    geometry: 'fill',
    notes: 'Cần xác minh hiệu lực sau khi bỏ cấp huyện (01/7/2025) trước khi nhập dữ liệu.',
  },
  {
    id: 'truc-song-hong',
    group: 'planning',
    title: 'Trục cảnh quan sông Hồng',
    description: 'Quy hoạch phân khu đô thị sông Hồng, đoạn cầu Hồng Hà – cầu Mễ Sở (~11.000 ha).',
    scale: '1/5.000',
    legalStatus: 'approved',
    documents: [DOC_1045],
    dataStatus: 'missing',
    source: S.planningPortal,
    issuedDate: '2022-03-31',
    version: '2022.03',
    updatedAt: D,
    color: '#3fa7d6',
    geometry: 'fill',
    notes: 'Đồ án đang được lập điều chỉnh tổng thể. Lớp "Dòng chảy sông Hồng" bên dưới chỉ là hiện trạng.',
  },
  {
    id: 'metro-quy-hoach',
    group: 'transport',
    title: 'Mạng lưới đường sắt đô thị (quy hoạch)',
    description: 'Các tuyến metro theo quy hoạch giao thông Thủ đô.',
    legalStatus: 'unverified',
    documents: [DOC_519],
    dataStatus: 'missing',
    source: S.planningPortal,
    issuedDate: '2016-03-31',
    version: '—',
    updatedAt: D,
    color: '#ff5c8a',
    geometry: 'line',
  },
  {
    id: 'vanh-dai-quy-hoach',
    group: 'transport',
    title: 'Đường vành đai (quy hoạch)',
    description: 'Hướng tuyến vành đai 1–5 theo quy hoạch giao thông Thủ đô.',
    legalStatus: 'unverified',
    documents: [DOC_519],
    dataStatus: 'missing',
    source: S.planningPortal,
    issuedDate: '2016-03-31',
    version: '—',
    updatedAt: D,
    color: '#ffb347',
    geometry: 'line',
  },
  {
    id: 'ha-tang-giao-thong',
    group: 'transport',
    title: 'Hạ tầng giao thông (quy hoạch)',
    description: 'Mạng lưới đường chính, cầu, nút giao theo quy hoạch.',
    legalStatus: 'unverified',
    documents: [DOC_519],
    dataStatus: 'missing',
    source: S.planningPortal,
    issuedDate: '2016-03-31',
    version: '—',
    updatedAt: D,
    color: '#c9d46c',
    geometry: 'line',
  },
  {
    id: 'ref-metro',
    group: 'reference',
    title: 'Metro đang khai thác/xây dựng (hiện trạng)',
    description: 'Tuyến và nhà ga đường sắt đô thị theo dữ liệu OpenStreetMap.',
    legalStatus: 'existing',
    documents: [],
    dataStatus: 'available',
    dataUrl: 'data/ref/metro.geojson',
    source: S.openStreetMap,
    version: 'osm',
    updatedAt: D,
    color: '#ff5c8a',
    geometry: 'line',
    relatedTo: 'metro-quy-hoach',
    notes: 'Hiện trạng do cộng đồng OSM đóng góp; có thể thiếu hoặc chưa cập nhật.',
  },
  {
    id: 'ref-vanh-dai',
    group: 'reference',
    title: 'Đường vành đai (hiện trạng)',
    description: 'Các đoạn đường mang tên/số hiệu vành đai trong OpenStreetMap.',
    legalStatus: 'existing',
    documents: [],
    dataStatus: 'available',
    dataUrl: 'data/ref/ring-roads.geojson',
    source: S.openStreetMap,
    version: 'osm',
    updatedAt: D,
    color: '#ffb347',
    geometry: 'line',
    relatedTo: 'vanh-dai-quy-hoach',
  },
  {
    id: 'ref-song-hong',
    group: 'reference',
    title: 'Dòng chảy sông Hồng (hiện trạng)',
    description: 'Đường tâm dòng sông Hồng — không phải ranh giới quy hoạch trục cảnh quan.',
    legalStatus: 'existing',
    documents: [],
    dataStatus: 'available',
    dataUrl: 'data/ref/red-river.geojson',
    source: S.naturalEarth,
    version: 'ne-10m',
    updatedAt: D,
    color: '#3fa7d6',
    geometry: 'line',
    relatedTo: 'truc-song-hong',
  },
  {
    id: 'ref-dia-danh',
    group: 'reference',
    title: 'Di tích, bảo tàng, điểm tham quan (hiện trạng)',
    description: 'Địa danh lịch sử – văn hóa theo OpenStreetMap; dùng làm điểm mốc tham khảo.',
    legalStatus: 'existing',
    documents: [],
    dataStatus: 'available',
    dataUrl: 'data/ref/landmarks.geojson',
    source: S.openStreetMap,
    version: 'osm',
    updatedAt: D,
    color: '#f2c46b',
    geometry: 'point',
    notes: 'Không thể hiện ranh giới khu vực bảo vệ di tích.',
  },
  {
    id: 'dia-gioi-xa',
    group: 'boundary',
    title: 'Ranh giới phường/xã (từ 01/7/2025)',
    description:
      '126 đơn vị hành chính cấp xã sau sắp xếp. Hình học từ bản đồ sắp xếp đơn vị hành chính do nhà nước công bố, chưa đối chiếu hồ sơ địa giới chính thức.',
    legalStatus: 'approved',
    documents: [DOC_1656],
    dataStatus: 'available',
    dataUrl: 'data/ref/wards.geojson',
    source: S.wardBoundaries,
    issuedDate: '2025-06-16',
    version: '2025.06',
    updatedAt: D,
    color: '#a78bfa',
    geometry: 'fill',
    notes:
      'Văn bản pháp lý là Nghị quyết 1656; đường ranh hiển thị lấy từ bản đồ công bố trực tuyến, chưa đối chiếu hồ sơ gốc, chỉ để tham khảo.',
  },
];

/** The catalog layer with this id, or undefined (user overlay ids included). */
export function findCatalogLayer(id: string): CatalogLayer | undefined {
  for (const layer of CATALOG) if (layer.id === id) return layer;
  return undefined;
}

/** Layers a user file can be imported for: planning and transport, in catalog order. */
export const IMPORT_TARGET_LAYERS: readonly CatalogLayer[] = CATALOG.filter(
  (l) => l.group === 'planning' || l.group === 'transport',
);

/** Layers drawn from data shipped with the application. */
export const SHIPPED_LAYERS: readonly CatalogLayer[] = CATALOG.filter((l) => l.dataStatus === 'available');

/** Where a catalog layer's geometry comes from, given the imported layers. */
export type DataPresence = 'shipped' | 'user' | 'missing';

/**
 * Shipped when the layer's data come with the application; otherwise user
 * data when any imported layer names it as its target; otherwise missing.
 */
export function dataPresence(
  layer: CatalogLayer,
  userLayers: readonly { targetLayerId?: string | null }[],
): DataPresence {
  if (layer.dataStatus === 'available') return 'shipped';
  return userLayers.some((u) => u.targetLayerId === layer.id) ? 'user' : 'missing';
}
