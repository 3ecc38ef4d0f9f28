import { describe, expect, it } from 'vitest';
import {
  GeoJsonError,
  MAX_IMPORT_BYTES,
  clipText,
  MAX_IMPORT_FEATURES,
  computeImportStats,
  featureName,
  readGeoJsonFile,
  validateGeoJson,
  type FeatureCollection,
} from './geojson';
import { featuresBounds, lineLengthM, polygonAreaM2 } from '../map/geometry';

const VN2000 = 'tọa độ vượt phạm vi WGS84 — tệp có thể dùng hệ VN-2000, cần chuyển sang EPSG:4326';
const SQUARE = [[[105.8, 21.0], [105.81, 21.0], [105.81, 21.01], [105.8, 21.01], [105.8, 21.0]]];

const feature = (geometry: unknown, properties: unknown = {}, extra: object = {}) => ({
  type: 'Feature',
  properties,
  geometry,
  ...extra,
});
const fc = (...features: unknown[]) => ({ type: 'FeatureCollection', features });
const point = (x = 105.85, y = 21.03) => ({ type: 'Point', coordinates: [x, y] });
/** Tests that handle tens of megabytes: generous time on a busy machine. */
const HEAVY = { timeout: 60_000 };

const pointFeatures = (count: number) => {
  const one = feature(point());
  return { type: 'FeatureCollection', features: Array.from({ length: count }, () => one) };
};

function messageOf(fn: () => unknown): string {
  try {
    fn();
  } catch (e) {
    expect(e).toBeInstanceOf(GeoJsonError);
    return (e as Error).message;
  }
  return '(accepted)';
}

async function readMessage(file: { size: number; arrayBuffer(): Promise<ArrayBuffer> }): Promise<string> {
  try {
    await readGeoJsonFile(file);
  } catch (e) {
    expect(e).toBeInstanceOf(GeoJsonError);
    return (e as Error).message;
  }
  return '(accepted)';
}

const ONE_POINT = '{"type":"FeatureCollection","features":[{"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[105.85,21.03]}}]}';
const EMPTY = 'Tệp không có đối tượng nào (FeatureCollection rỗng). Hãy chọn tệp có ít nhất một đối tượng.';
const TOO_DEEP =
  'Tệp có cấu trúc lồng nhau quá sâu (quá 256 cấp mảng hoặc đối tượng), không phải GeoJSON dùng được. Hãy kiểm tra lại tệp.';

/** A blob of exactly `size` bytes: a valid collection of one point padded with spaces. */
function paddedCollection(size: number): Blob {
  const body = new TextEncoder().encode(ONE_POINT);
  const bytes = new Uint8Array(size).fill(0x20);
  bytes.set(body, 0);
  return new Blob([bytes]);
}

describe('validateGeoJson refusals: one row per message, in check order', () => {
  const rows: [string, unknown, string][] = [
    ['the number 42', 42, 'Không phải GeoJSON hợp lệ.'],
    ['null', null, 'Không phải GeoJSON hợp lệ.'],
    ['a text', 'FeatureCollection', 'Không phải GeoJSON hợp lệ.'],
    ['a boolean', true, 'Không phải GeoJSON hợp lệ.'],
    [
      'crs EPSG:3405',
      { ...fc(), crs: { type: 'name', properties: { name: 'EPSG:3405' } } },
      'Hệ tọa độ EPSG:3405 chưa được hỗ trợ. Hãy chuyển sang WGS84 (EPSG:4326) trước khi nhập.',
    ],
    [
      'crs checked before the form of the top level',
      { type: 'Nonsense', crs: { properties: { name: 'urn:ogc:def:crs:EPSG::32648' } } },
      'Hệ tọa độ urn:ogc:def:crs:EPSG::32648 chưa được hỗ trợ. Hãy chuyển sang WGS84 (EPSG:4326) trước khi nhập.',
    ],
    ['collection without features', { type: 'FeatureCollection' }, 'FeatureCollection thiếu mảng features.'],
    ['features not an array', { type: 'FeatureCollection', features: {} }, 'FeatureCollection thiếu mảng features.'],
    ['an empty collection', fc(), EMPTY],
    ['an empty collection with foreign members', { ...fc(), name: 'ranh', bbox: [105, 21, 106, 22] }, EMPTY],
    ['an empty array', [], 'Yêu cầu GeoJSON FeatureCollection, Feature hoặc Geometry.'],
    ['no type', { features: [] }, 'Yêu cầu GeoJSON FeatureCollection, Feature hoặc Geometry.'],
    ['lower-case type', { type: 'featurecollection', features: [] }, 'Yêu cầu GeoJSON FeatureCollection, Feature hoặc Geometry.'],
    ['200001 features', pointFeatures(MAX_IMPORT_FEATURES + 1), 'Vượt giới hạn 200.000 đối tượng.'],
    ['element not a feature', fc(feature(point()), point()), 'Đối tượng #2 không phải Feature.'],
    ['element null', fc(null), 'Đối tượng #1 không phải Feature.'],
    ['element an array', fc([]), 'Đối tượng #1 không phải Feature.'],
    ['no geometry member', fc({ type: 'Feature', properties: {} }), 'Đối tượng #1: kiểu hình học không hợp lệ.'],
    ['unknown geometry type', fc(feature({ type: 'Circle', coordinates: [1, 2] })), 'Đối tượng #1: kiểu hình học không hợp lệ.'],
    ['geometry a text', fc(feature('Point')), 'Đối tượng #1: kiểu hình học không hợp lệ.'],
    [
      'collection without geometries',
      fc(feature({ type: 'GeometryCollection' })),
      'Đối tượng #1: GeometryCollection thiếu geometries',
    ],
    [
      'bad member of a nested collection',
      fc(feature({ type: 'GeometryCollection', geometries: [point(), { type: 'GeometryCollection', geometries: [{ type: 'Pt' }] }] })),
      'Đối tượng #1: kiểu hình học không hợp lệ.',
    ],
    ['point of one number', fc(feature({ type: 'Point', coordinates: [105] })), 'Đối tượng #1: tọa độ không hợp lệ'],
    ['point of texts', fc(feature({ type: 'Point', coordinates: ['105', '21'] })), 'Đối tượng #1: tọa độ không hợp lệ'],
    ['point without coordinates', fc(feature({ type: 'Point' })), 'Đối tượng #1: tọa độ không hợp lệ'],
    ['projected metre coordinates', fc(feature(point(587000, 2323000))), 'Đối tượng #1: ' + VN2000],
    ['latitude 90.0001', fc(feature(point(105, 90.0001))), 'Đối tượng #1: ' + VN2000],
    ['line of numbers', fc(feature({ type: 'LineString', coordinates: 5 })), 'Đối tượng #1: cấu trúc coordinates sai'],
    ['polygon without ring arrays', fc(feature({ type: 'Polygon', coordinates: [[105, 21]] })), 'Đối tượng #1: tọa độ không hợp lệ'],
    ['multipolygon one level short', fc(feature({ type: 'MultiPolygon', coordinates: [[105, 21]] })), 'Đối tượng #1: cấu trúc coordinates sai'],
    ['line of one position', fc(feature({ type: 'LineString', coordinates: [[105.8, 21]] })), 'Đối tượng #1: đường cần ít nhất 2 điểm'],
    [
      'ring of three positions',
      fc(feature({ type: 'Polygon', coordinates: [[[105.8, 21], [105.9, 21], [105.8, 21.1]]] })),
      'Đối tượng #1: vòng đa giác cần ít nhất 4 điểm',
    ],
    [
      'a bad position wins over a short line (walk first)',
      fc(feature({ type: 'LineString', coordinates: [[999, 21]] })),
      'Đối tượng #1: ' + VN2000,
    ],
    [
      'first bad feature decides (3 and 7 bad)',
      fc(...[1, 2, 3, 4, 5, 6, 7].map((k) => (k === 3 ? feature(point(587000, 2323000)) : k === 7 ? 7 : feature(point())))),
      'Đối tượng #3: ' + VN2000,
    ],
  ];
  it.each(rows)('%s', HEAVY, (_label, value, message) => {
    expect(messageOf(() => validateGeoJson(value))).toBe(message);
  });
});

describe('validateGeoJson acceptance and normalisation', () => {
  it('accepts exactly 200000 features', HEAVY, () => {
    expect(validateGeoJson(pointFeatures(MAX_IMPORT_FEATURES)).features).toHaveLength(MAX_IMPORT_FEATURES);
  });

  it('wraps a bare polygon into a collection of one feature with id 0', () => {
    const polygon = { type: 'Polygon', coordinates: SQUARE, bbox: [1, 2, 3, 4] };
    expect(validateGeoJson(polygon)).toEqual({
      type: 'FeatureCollection',
      features: [{ type: 'Feature', id: 0, properties: {}, geometry: polygon }],
    });
    // The geometry object is kept unchanged, its own members included.
    expect(validateGeoJson(polygon).features[0].geometry).toBe(polygon);
  });

  it('normalises ids, properties and drops foreign members', () => {
    const input = {
      type: 'FeatureCollection',
      name: 'ranh',
      bbox: [0, 0, 1, 1],
      crs: { type: 'name', properties: { name: 'urn:ogc:def:crs:OGC:1.3:CRS84' } },
      features: [
        { type: 'Feature', id: 'A-1', properties: 'text', geometry: null, title: 'foreign' },
        { type: 'Feature', properties: null, geometry: point() },
        { type: 'Feature', id: null, properties: { a: 1 }, geometry: point() },
        { type: 'Feature', id: 0, properties: [1, 2], geometry: point() },
      ],
    };
    const out = validateGeoJson(input);
    expect(Object.keys(out)).toEqual(['type', 'features']);
    expect(out.features.map((f) => Object.keys(f))).toEqual(Array(4).fill(['type', 'id', 'properties', 'geometry']));
    expect(out.features.map((f) => f.id)).toEqual(['A-1', 1, 2, 0]);
    expect(out.features.map((f) => f.properties)).toEqual([{}, {}, { a: 1 }, {}]);
    expect(out.features[0].geometry).toBeNull();
  });

  it.each([
    ['EPSG:4326', 'EPSG:4326'],
    ['the EPSG URN', 'urn:ogc:def:crs:EPSG::4326'],
    ['CRS84 in lower case', 'urn:ogc:def:crs:ogc:1.3:crs84'],
    ['an empty name', ''],
  ])('accepts crs %s', (_label, name) => {
    expect(validateGeoJson({ ...fc(feature(point())), crs: { properties: { name } } }).features).toHaveLength(1);
  });

  it('accepts what is deliberately not tested', () => {
    const unclosed = { type: 'Polygon', coordinates: [[[105.8, 21], [105.9, 21], [105.9, 21.1], [105.8, 21.1]]] };
    const cases = [
      unclosed,
      { type: 'MultiPoint', coordinates: [] },
      { type: 'Polygon', coordinates: [] },
      { type: 'MultiLineString', coordinates: [[[105.8, 21]]] },
      { type: 'MultiPolygon', coordinates: [[[[105.8, 21]]]] },
      { type: 'Point', coordinates: [105.8, 21, 12.5, 'extra'] },
      { type: 'GeometryCollection', geometries: [] },
      point(-180, -90),
    ];
    for (const g of cases) expect(validateGeoJson(fc(feature(g))).features[0].geometry).toBe(g);
  });

  it('accepts a single Feature as a collection of one', () => {
    const f = feature(point(), { ten: 'A' }, { id: 7 });
    expect(validateGeoJson(f).features).toEqual([{ type: 'Feature', id: 7, properties: { ten: 'A' }, geometry: f.geometry }]);
  });
});

describe('hostile input ends in a message, never a crash or a hang', () => {
  it('geometry collections nested 100000 deep are walked without the call stack', HEAVY, () => {
    let g: unknown = { type: 'Point', coordinates: [587000, 2323000] };
    for (let i = 0; i < 100000; i++) g = { type: 'GeometryCollection', geometries: [g] };
    expect(messageOf(() => validateGeoJson(fc(feature(g))))).toBe('Đối tượng #1: ' + VN2000);
  });

  it('deeply nested coordinates stop at the type depth', () => {
    let c: unknown = [105, 21];
    for (let i = 0; i < 100000; i++) c = [c];
    expect(messageOf(() => validateGeoJson(fc(feature({ type: 'LineString', coordinates: c }))))).toBe(
      'Đối tượng #1: tọa độ không hợp lệ',
    );
  });

  it('files nested 100000 deep are refused as too deep, whatever the engine can parse', HEAVY, async () => {
    const deepArrays = '{"type":"FeatureCollection","features":[],"x":' + '['.repeat(100000) + ']'.repeat(100000) + '}';
    const deepGeometry =
      '{"type":"Feature","properties":{},"geometry":' +
      '{"type":"GeometryCollection","geometries":['.repeat(100000) +
      ']}'.repeat(100000) +
      '}';
    expect(await readMessage(new Blob([deepArrays]))).toBe(TOO_DEEP);
    expect(await readMessage(new Blob([deepGeometry]))).toBe(TOO_DEEP);
    // Brackets inside strings do not count as nesting.
    const bracketsInText = JSON.stringify(fc(feature(point(), { note: '[{'.repeat(5000) + '\\"]' })));
    expect((await readGeoJsonFile(new Blob([bracketsInText]))).features).toHaveLength(1);
  });

  it.each([
    ['nested to the limit', 255, '', '(accepted)'],
    ['one level past the limit', 256, '', TOO_DEEP],
    ['past the limit, brackets never closed', 300, 'open', 'Tệp không phải JSON hợp lệ.'],
    ['past the limit, brackets closed by the wrong kind', 300, 'mismatched', 'Tệp không phải JSON hợp lệ.'],
    ['past the limit, a text never closed', 300, 'quote', 'Tệp không phải JSON hợp lệ.'],
  ])('a collection with a member %s', async (_label, levels, broken, message) => {
    const inner =
      broken === 'open'
        ? '['.repeat(levels)
        : broken === 'mismatched'
          ? '['.repeat(levels) + '}'.repeat(levels)
          : broken === 'quote'
            ? '['.repeat(levels) + '"' + ']'.repeat(levels)
            : '['.repeat(levels) + ']'.repeat(levels);
    const text = ONE_POINT.slice(0, -1) + ',"x":' + inner + '}';
    expect(await readMessage(new Blob([text]))).toBe(message);
  });

  it('1e400 is not a finite coordinate', async () => {
    const text = '{"type":"Point","coordinates":[1e400,21]}';
    expect(await readMessage(new Blob([text]))).toBe('Đối tượng #1: tọa độ không hợp lệ');
  });

  it('very long texts give their message', HEAVY, async () => {
    const long = 'x'.repeat(5_000_000);
    expect(await readMessage(new Blob(['{"type":"' + long + '"}']))).toBe(
      'Yêu cầu GeoJSON FeatureCollection, Feature hoặc Geometry.',
    );
    expect(await readMessage(new Blob(['"' + long + '"']))).toBe('Không phải GeoJSON hợp lệ.');
    expect(await readMessage(new Blob(['"' + long]))).toBe('Tệp không phải JSON hợp lệ.');
  });

  it('a coordinate system name of megabytes is quoted cut short', () => {
    const name = 'EPSG:' + '3405'.repeat(1_000_000);
    const message = messageOf(() => validateGeoJson({ ...fc(), crs: { properties: { name } } }));
    expect(message).toBe('Hệ tọa độ ' + name.slice(0, 120) + '… chưa được hỗ trợ. Hãy chuyển sang WGS84 (EPSG:4326) trước khi nhập.');
    // Never half a surrogate pair; names up to 120 characters stay whole.
    expect(clipText('a'.repeat(119) + '😀b')).toBe('a'.repeat(119) + '…');
    expect(clipText('x'.repeat(120))).toBe('x'.repeat(120));
  });

  it('inherited members do not count as GeoJSON members', () => {
    const proto = { type: 'FeatureCollection', features: [] };
    expect(messageOf(() => validateGeoJson(Object.create(proto)))).toBe('Yêu cầu GeoJSON FeatureCollection, Feature hoặc Geometry.');
  });
});

describe('readGeoJsonFile', () => {
  it('reads a file of exactly 52428800 bytes', HEAVY, async () => {
    const blob = paddedCollection(MAX_IMPORT_BYTES);
    expect(blob.size).toBe(52428800);
    expect((await readGeoJsonFile(blob)).features).toHaveLength(1);
  });

  it('refuses 52428801 bytes before reading anything', async () => {
    let reads = 0;
    const file = {
      size: MAX_IMPORT_BYTES + 1,
      arrayBuffer: async () => {
        reads++;
        return new ArrayBuffer(0);
      },
    };
    expect(await readMessage(file)).toBe('Tệp vượt giới hạn 50 MB.');
    expect(reads).toBe(0);
  });

  it.each([
    ['a byte-order mark is dropped', ['\uFEFF{"type":"Point","coordinates":[105.8,21]}'], '(accepted)'],
    ['two byte-order marks are not JSON', ['\uFEFF\uFEFF{"type":"Point","coordinates":[105.8,21]}'], 'Tệp không phải JSON hợp lệ.'],
    ['trailing comma', ['{"type":"FeatureCollection","features":[],}'], 'Tệp không phải JSON hợp lệ.'],
    ['comments', ['// x\n{"type":"FeatureCollection","features":[]}'], 'Tệp không phải JSON hợp lệ.'],
    ['an empty file', [''], 'Tệp không phải JSON hợp lệ.'],
    ['malformed UTF-8', [new Uint8Array([0x7b, 0x22, 0xc3, 0x28, 0x22, 0x3a, 0x31, 0x7d])], 'Tệp không phải JSON hợp lệ.'],
    ['the top-level 42', ['42'], 'Không phải GeoJSON hợp lệ.'],
    ['the top-level []', ['[]'], 'Yêu cầu GeoJSON FeatureCollection, Feature hoặc Geometry.'],
    ['an empty collection', ['{"type":"FeatureCollection","features":[]}'], EMPTY],
  ])('%s', async (_label, parts, message) => {
    expect(await readMessage(new Blob(parts as BlobPart[]))).toBe(message);
  });

  it('a failing read is a JSON failure', async () => {
    const file = { size: 10, arrayBuffer: () => Promise.reject(new Error('NotReadableError')) };
    expect(await readMessage(file)).toBe('Tệp không phải JSON hợp lệ.');
  });

  it('keeps Vietnamese text intact', async () => {
    const text = JSON.stringify(fc(feature(point(), { ten: 'Lô A1 — Đông Anh' })));
    const out = await readGeoJsonFile(new Blob([new TextEncoder().encode(text)]));
    expect(out.features[0].properties.ten).toBe('Lô A1 — Đông Anh');
  });
});

describe('computeImportStats', () => {
  it('an empty collection', () => {
    expect(computeImportStats({ type: 'FeatureCollection', features: [] })).toEqual({
      count: 0,
      byType: {},
      bbox: null,
      totalAreaHa: 0,
      totalLengthKm: 0,
      propertyKeys: [],
    });
  });

  it('counts types in order of appearance, null geometry included, and sorts keys by code unit', () => {
    const line = { type: 'LineString', coordinates: [[105.8, 21.0], [105.8, 21.01]] };
    const c = validateGeoJson(
      fc(
        feature(null, { zeta: 1, Ä: 1 }),
        feature(line, { a: 1, B: 2 }),
        feature(point(105.9, 21.2), { a: 2 }),
        feature({ type: 'GeometryCollection', geometries: [{ type: 'Polygon', coordinates: SQUARE }, point(105.7, 20.9)] }),
        feature(null),
      ),
    );
    const s = computeImportStats(c);
    expect(s.count).toBe(5);
    expect(Object.entries(s.byType)).toEqual([
      ['null', 2],
      ['LineString', 1],
      ['Point', 1],
      ['GeometryCollection', 1],
    ]);
    expect(s.propertyKeys).toEqual(['B', 'a', 'zeta', 'Ä']);
    // The collection's polygon and point widen the box but add no area.
    expect(s.bbox).toEqual([105.7, 20.9, 105.9, 21.2]);
    expect(s.totalAreaHa).toBe(0);
    // 0.01° of latitude along a meridian: 2πR/36000 with R = 6371008.8 m.
    expect(s.totalLengthKm).toBeCloseTo((2 * Math.PI * 6371008.8) / 36000 / 1000, 9);
  });

  it('area and length against hand values', () => {
    // A 0.01° square at 21° N: 111320·cos 21°·0.01 × 110540·0.01 m², minus a 0.005° square hole.
    const at21 = [[[105.8, 21], [105.81, 21], [105.81, 21.01], [105.8, 21.01], [105.8, 21]]];
    const hole = [[105.801, 21.001], [105.806, 21.001], [105.806, 21.006], [105.801, 21.006], [105.801, 21.001]];
    const cos = (deg: number) => Math.cos((deg * Math.PI) / 180);
    const outer = 111320 * cos(21) * 0.01 * 110540 * 0.01;
    const inner = 111320 * cos(21.001) * 0.005 * 110540 * 0.005;
    const c = validateGeoJson(
      fc(
        feature({ type: 'Polygon', coordinates: [at21[0], hole] }),
        feature({ type: 'MultiPolygon', coordinates: [at21, at21] }),
        feature({ type: 'MultiLineString', coordinates: [[[105.8, 21], [105.8, 21.01]], [[105.8, 21], [105.8, 21.02]]] }),
      ),
    );
    const s = computeImportStats(c);
    expect(s.totalAreaHa * 10000).toBeCloseTo(outer - inner + 2 * outer, 1);
    expect(s.totalAreaHa).toBeCloseTo(114.96 * 3 - 28.74, 0);
    expect(s.totalLengthKm).toBeCloseTo((3 * (2 * Math.PI * 6371008.8)) / 36000 / 1000, 9);
    // The same figures the shared geometry helpers give.
    const sum = (fn: (g: never) => number) => c.features.reduce((t, f) => t + fn(f.geometry as never), 0);
    expect(s.totalAreaHa).toBe(sum(polygonAreaM2) / 10000);
    expect(s.totalLengthKm).toBe(sum(lineLengthM) / 1000);
    expect(s.bbox).toEqual(featuresBounds(c.features));
  });

  it('a deeply nested collection does not exhaust the stack', HEAVY, () => {
    let g: unknown = point(105.5, 21.5);
    for (let i = 0; i < 100000; i++) g = { type: 'GeometryCollection', geometries: [g] };
    const s = computeImportStats(validateGeoJson(fc(feature(g))) as FeatureCollection);
    expect(s.bbox).toEqual([105.5, 21.5, 105.5, 21.5]);
  });
});

describe('featureName', () => {
  it.each([
    ['trimmed ten after an empty name', { name: '', ten: '  Lô A1 ' }, 'Lô A1'],
    ['numeric ky_hieu', { ky_hieu: 12 }, '12'],
    ['decimal number', { label: 0.5 }, '0.5'],
    ['none of the keys', { Name: 'x', title: 'y' }, 'Đối tượng'],
    ['blank texts and other values pass on', { name: '   ', ten: null, Ten: true, TEN: {}, ten_o_dat: ['a'], ky_hieu: 'K1' }, 'K1'],
    ['key order decides', { label: 'L', kyhieu: 'KH', KyHieu: 'KH2' }, 'KH'],
    ['zero is a name', { ky_hieu: 0 }, '0'],
  ])('%s', (_label, properties, name) => {
    expect(featureName({ properties })).toBe(name);
  });

  it('uses the fallback without properties', () => {
    expect(featureName({ properties: {} }, 'Lớp của tôi')).toBe('Lớp của tôi');
    expect(featureName({}, '')).toBe('');
    expect(featureName(null)).toBe('Đối tượng');
  });
});
