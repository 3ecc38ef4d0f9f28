// Every format the import reads, written by GDAL from one GeoJSON collection:
// the reader gives back the same features, properties and positions (within
// 0.05 m after a grid conversion), whatever the text encoding.
import { afterAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { GRIDS } from '../grids';
import type { ReadRequest } from '../worker/protocol';
import { FixtureDir, NAMES, iconv, largestShiftM, sourceFeatures, type SourceFeature } from './fixtures';
import type { FormatRead, RawFeature, SourceInfo } from './formatRead';
import { readForeignFile, requestFormat } from './readForeign';
import { GridsOffered } from '../gridOffer';
import { LayerFeatureIndex } from '../layerFeatures';
import { formatOfName } from './fileKinds';
import { readFormat } from './readFormat';
import type { TextEncoding } from './textEncodings';

const dir = new FixtureDir();
afterAll(() => dir.remove());

const SOURCE = sourceFeatures();
const AREAS = SOURCE.slice(0, 3);
const POINTS = SOURCE.slice(4);

function byName(features: readonly RawFeature[], key: string): Map<string, RawFeature> {
  return new Map(features.map((f) => [String(f.properties[key]), f]));
}

/** Each source feature is there, with its properties and its positions within `toleranceM`. */
function expectSame(read: readonly RawFeature[], source: readonly SourceFeature[], options: { nameKey?: string; toleranceM?: number; props?: boolean } = {}) {
  const { nameKey = 'ten', toleranceM = 0.001, props = true } = options;
  expect(read.length).toBe(source.length);
  const found = byName(read, nameKey);
  for (const s of source) {
    const f = found.get(s.properties.ten);
    expect(f, s.properties.ten).toBeDefined();
    if (props) expect(f!.properties).toMatchObject(s.properties);
    expect(f!.geometry?.type.replace('Multi', '')).toBe(s.geometry.type);
    expect(largestShiftM(f!.geometry, s.geometry), s.properties.ten).toBeLessThan(toleranceM);
  }
}

/** What the worker's read makes of the files: the validated collection (in WGS 84) and the preview's information. */
async function readAsImport(name: string, bytes: Uint8Array, companions: { name: string; bytes: Uint8Array }[] = [], choice = {}) {
  const request: ReadRequest = {
    file: bytes.slice().buffer,
    size: bytes.byteLength,
    name,
    companions: companions.map((c) => ({ name: c.name, file: c.bytes.slice().buffer })),
    choice,
  };
  const format = await requestFormat(request);
  let info: SourceInfo | null = null;
  const read = await readForeignFile(request, format!, {
    progress() {},
    stats() {},
    live() {},
    source: (i) => void (info = i),
  });
  return { features: (await read.features) as RawFeature[], info: info! };
}

describe('format readers on GDAL files', () => {
  const source = dir.writeGeoJson('source.geojson', SOURCE);

  it('KML and KMZ: every feature in WGS 84, names and properties in UTF-8 or a legacy encoding', async () => {
    dir.ogr2ogr(['-f', 'KML', dir.path('out.kml'), source]);
    const kml = dir.read('out.kml');
    const plain = await readFormat('kml', [{ name: 'out.kml', bytes: kml }], {});
    expect(plain.stated).toEqual({ kind: 'wgs84' });
    expect(plain.encoding).toBe('utf-8');
    expectSame(plain.collection.features, SOURCE);

    const kmz = dir.zip([{ name: 'doc.kml', bytes: kml }]);
    expectSame((await readFormat('kmz', [{ name: 'out.kmz', bytes: kmz }], {})).collection.features, SOURCE);

    // The same text saved in an old encoding (its declaration left saying UTF-8).
    for (const [encoding, label] of [['tcvn3', 'TCVN5712-1'], ['cp1258', 'CP1258'], ['viscii', 'VISCII']] as const) {
      const legacy = iconv(readFileSync(dir.path('out.kml'), 'utf8'), label);
      const read = await readFormat('kml', [{ name: 'old.kml', bytes: legacy }], {});
      expect(read.encoding).toBe(encoding);
      expectSame(read.collection.features, SOURCE);
    }
  });

  it('GPX: waypoints and tracks with their names', async () => {
    // GPX gives a feature's name an element of its own.
    const named = (fs: SourceFeature[]) => fs.map((f) => ({ ...f, properties: { ...f.properties, name: f.properties.ten } }));
    dir.ogr2ogr(['-f', 'GPX', '-nlt', 'MULTILINESTRING', dir.path('lines.gpx'), dir.writeGeoJson('line.geojson', named([SOURCE[3]]))]);
    dir.ogr2ogr(['-f', 'GPX', dir.path('points.gpx'), dir.writeGeoJson('points.geojson', named(POINTS))]);
    for (const [file, expected] of [['lines.gpx', [SOURCE[3]]], ['points.gpx', POINTS]] as const) {
      const read = await readFormat('gpx', [{ name: file, bytes: dir.read(file) }], {});
      expect(read.stated).toEqual({ kind: 'wgs84' });
      expectSame(read.collection.features, expected, { nameKey: 'name', props: false });
    }
  });

  const SHAPEFILE_ENCODINGS: [string, string, TextEncoding][] = [
    ['UTF-8 with its .cpg', 'UTF-8', 'utf-8'],
    ['UTF-8 without .cpg', 'UTF-8', 'utf-8'],
    ['TCVN3 (ABC)', 'TCVN5712-1', 'tcvn3'],
    ['Windows-1258', 'CP1258', 'cp1258'],
    ['VISCII', 'VISCII', 'viscii'],
  ];
  it.each(SHAPEFILE_ENCODINGS)('Shapefile in %s: attributes decoded, the encoding recognised', async (caption, gdal, encoding) => {
    const folder = 'shp-' + caption.replace(/\W+/g, '-');
    dir.shapefile(folder, 'lo_dat', AREAS, gdal, { keepCpg: caption.includes('with its') });
    const read = await readFormat('shp', dir.shapefileParts(folder), {});
    expect(read.encoding).toBe(encoding);
    expect(read.stated).toEqual({ kind: 'wgs84' });
    expectSame(read.collection.features, AREAS);
  });

  it('Shapefile in VNI-Windows (no .cpg): attributes decoded, the encoding recognised', async () => {
    // GDAL knows no VNI: the VNI bytes are written as the Windows Latin-1 text they look like.
    dir.shapefile('shp-vni', 'lo_dat', sourceFeatures(true).slice(0, 3), 'CP1252', { keepCpg: false });
    const read = await readFormat('shp', dir.shapefileParts('shp-vni'), {});
    expect(read.encoding).toBe('vni');
    expectSame(read.collection.features, AREAS);
  });

  it('the encoding picked in the preview decodes the attributes again', async () => {
    dir.shapefile('shp-pick', 'lo_dat', AREAS, 'TCVN5712-1', { keepCpg: false });
    const parts = dir.shapefileParts('shp-pick');
    const asViscii = await readAsImport('lo_dat.shp', parts.find((p) => p.name.endsWith('.shp'))!.bytes, parts.filter((p) => !p.name.endsWith('.shp')), { encoding: 'viscii' });
    expect(asViscii.info.encoding).toBe('viscii');
    expect(asViscii.info.names).not.toContain(NAMES[0][0]);
    const guessed = await readAsImport('lo_dat.shp', parts.find((p) => p.name.endsWith('.shp'))!.bytes, parts.filter((p) => !p.name.endsWith('.shp')));
    expect(guessed.info).toMatchObject({ format: 'shp', encoding: 'tcvn3', names: NAMES.slice(0, 3).map((n) => n[0]) });
  });

  it.each(GRIDS.filter((g) => g.epsg !== 32648).map((g) => [g.label, g] as const))(
    'a zipped Shapefile in %s is converted by its .prj, within 0.05 m',
    async (_label, grid) => {
      const folder = 'grid-' + grid.epsg;
      dir.shapefile(folder, 'lo_dat', AREAS, 'TCVN5712-1', { srs: grid.epsg, keepCpg: false });
      const zip = dir.zip(dir.shapefileParts(folder));
      const { features, info } = await readAsImport('quy-hoach.zip', zip);
      expect(info).toMatchObject({ format: 'zip', grid: grid.id, encoding: 'tcvn3', wgs84: false });
      expectSame(features as RawFeature[], AREAS, { toleranceM: 0.05 });
    },
  );

  it('a zip holding several Shapefiles reads the one chosen, and lists them all', async () => {
    dir.shapefile('many', 'lo_dat', AREAS, 'UTF-8');
    dir.shapefile('many', 'diem', POINTS, 'UTF-8');
    const zip = dir.zip(dir.shapefileParts('many').map((p) => ({ name: 'du-lieu/' + p.name, bytes: p.bytes })));
    const first = await readFormat('zip', [{ name: 'many.zip', bytes: zip }], {});
    expect(first.layers).toEqual(['diem', 'lo_dat']);
    expect(first.layer).toBe('diem');
    expectSame(first.collection.features, POINTS);
    const chosen = await readFormat('zip', [{ name: 'many.zip', bytes: zip }], { layer: 'lo_dat' });
    expectSame(chosen.collection.features, AREAS);
  });

  it('DXF written by GDAL: areas (hatches), lines and texts, with their CAD layer and labels', async () => {
    const cad = SOURCE.map((f) => ({
      ...f,
      properties: {
        Layer: 'QH_' + f.properties.ma,
        ...(f.geometry.type === 'Point' ? { OGR_STYLE: `LABEL(f:"Arial",t:"${f.properties.ten}")` } : {}),
      },
    }));
    dir.ogr2ogr(['-f', 'DXF', dir.path('out.dxf'), dir.writeGeoJson('cad.geojson', cad as never)]);
    const read = await readFormat('dxf', [{ name: 'out.dxf', bytes: dir.read('out.dxf') }], {});
    expect(read.stated).toBeNull();
    const features = read.collection.features;
    expect(features.length).toBe(SOURCE.length);
    for (const [i, s] of SOURCE.entries()) {
      const f = features.find((g) => g.properties.layer === 'QH_' + s.properties.ma)!;
      expect(f.geometry?.type).toBe(s.geometry.type);
      expect(largestShiftM(f.geometry, s.geometry)).toBeLessThan(0.001);
      if (s.geometry.type === 'Point') expect(f.properties.label, String(i)).toBe(s.properties.ten);
    }
  });

  it('CSV with X/Y columns written by GDAL, in UTF-8 and in TCVN3', async () => {
    dir.ogr2ogr(['-f', 'CSV', '-lco', 'GEOMETRY=AS_XY', dir.path('points.csv'), dir.writeGeoJson('csv.geojson', POINTS)]);
    const text = readFileSync(dir.path('points.csv'), 'utf8');
    for (const bytes of [new TextEncoder().encode(text), iconv(text, 'TCVN5712-1')]) {
      const read = await readFormat('csv', [{ name: 'points.csv', bytes }], {});
      expectSame(read.collection.features, POINTS);
    }
  });
});

describe('spreadsheet and drawing details', () => {
  it.each([
    ['lon,lat', 'ten,lon,lat\nHà Nội,105.84,21.03\n'],
    ['kinh_do;vi_do with decimal commas', 'Tên;Kinh độ;Vĩ độ\nHà Nội;105,84;21,03\n'],
    ['Longitude/Latitude with tabs', 'ten\tLongitude\tLatitude\nHà Nội\t105.84\t21.03\n'],
  ])('CSV with %s columns is read in degrees', async (_c, text) => {
    const read = await readFormat('csv', [{ name: 'a.csv', bytes: new TextEncoder().encode(text) }], {});
    expect(read.stated).toEqual({ kind: 'wgs84' });
    expect(read.collection.features[0].geometry).toEqual({ type: 'Point', coordinates: [105.84, 21.03] });
    expect(Object.values(read.collection.features[0].properties)).toEqual(['Hà Nội']);
  });

  it('CSV keeps codes with leading zeros as text and plain numbers as numbers', async () => {
    const read = await readFormat('csv', [{ name: 'a.csv', bytes: new TextEncoder().encode('ma,so,X,Y\n0012,4.5,587000,2323000\n') }], {});
    expect(read.stated).toBeNull();
    expect(read.collection.features[0]).toEqual({
      type: 'Feature',
      properties: { ma: '0012', so: 4.5 },
      geometry: { type: 'Point', coordinates: [587000, 2323000] },
    });
  });

  const DXF = (body: string, units = 6) =>
    ['0', 'SECTION', '2', 'HEADER', '9', '$INSUNITS', '70', String(units), '0', 'ENDSEC', '0', 'SECTION', '2', 'ENTITIES', body, '0', 'ENDSEC', '0', 'EOF', ''].join('\n');
  const LWPOLY = (layer: string, pts: number[][], closed: boolean) =>
    ['0', 'LWPOLYLINE', '8', layer, '90', String(pts.length), '70', closed ? '1' : '0', ...pts.flatMap(([x, y]) => ['10', String(x), '20', String(y)])].join('\n');
  const TEXT = (kind: 'TEXT' | 'MTEXT', layer: string, x: number, y: number, text: string) =>
    ['0', kind, '8', layer, '10', String(x), '20', String(y), '1', text].join('\n');

  it('DXF: closed polylines are areas named by the text inside, open ones lines, other texts and blocks points; millimetres become metres', async () => {
    const body = [
      LWPOLY('DAT_O', [[0, 0], [100000, 0], [100000, 100000], [0, 100000]], true),
      LWPOLY('DAT_O', [[20000, 20000], [30000, 20000], [30000, 30000]], true),
      LWPOLY('GIAO_THONG', [[0, 200000], [500000, 200000]], false),
      TEXT('MTEXT', 'CHU', 25000, 22000, '{\\fArial|b0;L\\U+00F4 \\U+0111\\U+1EA5t}\\PA1'),
      TEXT('TEXT', 'CHU', 50000, 50000, 'Khu B'),
      TEXT('TEXT', 'CHU', 900000, 900000, 'Ghi chú'),
      ['0', 'INSERT', '8', 'CAY', '2', 'CAY_XANH', '10', '7000', '20', '8000'].join('\n'),
    ].join('\n');
    const read = await readFormat('dxf', [{ name: 'a.dxf', bytes: new TextEncoder().encode(DXF(body, 4)) }], {});
    expect(read.collection.features).toEqual([
      { type: 'Feature', properties: { layer: 'DAT_O', label: 'Khu B' }, geometry: { type: 'Polygon', coordinates: [[[0, 0], [100, 0], [100, 100], [0, 100], [0, 0]]] } },
      { type: 'Feature', properties: { layer: 'DAT_O', label: 'Lô đất A1' }, geometry: { type: 'Polygon', coordinates: [[[20, 20], [30, 20], [30, 30], [20, 20]]] } },
      { type: 'Feature', properties: { layer: 'GIAO_THONG' }, geometry: { type: 'LineString', coordinates: [[0, 200], [500, 200]] } },
      { type: 'Feature', properties: { layer: 'CAY', block: 'CAY_XANH' }, geometry: { type: 'Point', coordinates: [7, 8] } },
      { type: 'Feature', properties: { layer: 'CHU', label: 'Ghi chú' }, geometry: { type: 'Point', coordinates: [900, 900] } },
    ]);
  });

  it('DXF: a hatch with a hole and arc edges is one area; a drawing in TCVN3 bytes is decoded', async () => {
    const hatch = [
      '0', 'HATCH', '8', 'CAY_XANH', '10', '0', '20', '0', '30', '0', '2', 'SOLID', '70', '1', '71', '0', '91', '2',
      // Outer boundary as a polyline path.
      '92', '2', '72', '0', '73', '1', '93', '4', '10', '0', '20', '0', '10', '100', '20', '0', '10', '100', '20', '100', '10', '0', '20', '100', '97', '0',
      // A round hole as two half-circle arc edges.
      '92', '1', '93', '2', '72', '2', '10', '50', '20', '50', '40', '10', '50', '0', '51', '180', '73', '1',
      '72', '2', '10', '50', '20', '50', '40', '10', '50', '180', '51', '360', '73', '1', '97', '0',
      '75', '0', '76', '1', '98', '0',
    ].join('\n');
    const text = DXF(hatch + '\n' + TEXT('TEXT', 'CHU', 10, 10, 'Công viên Thống Nhất'));
    const read = await readFormat('dxf', [{ name: 'a.dxf', bytes: iconv(text, 'TCVN5712-1') }], {});
    expect(read.encoding).toBe('tcvn3');
    const [area] = read.collection.features;
    expect(read.collection.features.length).toBe(1);
    expect(area.properties).toEqual({ layer: 'CAY_XANH', label: 'Công viên Thống Nhất' });
    const rings = (area.geometry as { coordinates: number[][][] }).coordinates;
    expect(area.geometry!.type).toBe('Polygon');
    expect(rings.length).toBe(2);
    for (const [x, y] of rings[1]) expect(Math.hypot(x - 50, y - 50)).toBeCloseTo(10, 6);
  });
});

describe('broken files get a sentence saying what is missing', () => {
  const bytes = (text: string) => new TextEncoder().encode(text);
  it('a zip without .shp, a .shp without .dbf, a KMZ without KML, a truncated DXF, a CSV without position columns, a DWG', async () => {
    dir.shapefile('broken', 'lo_dat', AREAS, 'UTF-8');
    const parts = dir.shapefileParts('broken');
    const cases: [string, () => Promise<FormatRead>, string][] = [
      ['zip', () => readFormat('zip', [{ name: 'a.zip', bytes: dir.zip([{ name: 'ghi-chu.txt', bytes: bytes('x') }]) }], {}), 'Tệp nén không chứa Shapefile nào (không có tệp .shp).'],
      ['shp', () => readFormat('shp', parts.filter((p) => !p.name.endsWith('.dbf')), {}), 'Thiếu tệp “lo_dat.dbf” đi kèm “lo_dat.shp”'],
      ['kmz', () => readFormat('kmz', [{ name: 'a.kmz', bytes: dir.zip([{ name: 'anh.png', bytes: bytes('x') }]) }], {}), 'Tệp KMZ không chứa tệp KML nào'],
      ['not a zip', () => readFormat('zip', [{ name: 'a.zip', bytes: bytes('not a zip') }], {}), 'Tệp nén bị hỏng hoặc không phải tệp ZIP.'],
      ['dxf', () => readFormat('dxf', [{ name: 'a.dxf', bytes: bytes('0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n1') }], {}), 'Tệp DXF bị cắt cụt: thiếu phần kết thúc (EOF).'],
      ['csv', () => readFormat('csv', [{ name: 'a.csv', bytes: bytes('ten,dia_chi\nA,B\n') }], {}), 'Tệp CSV không có cột tọa độ'],
      ['dwg', () => readFormat('dwg', [{ name: 'a.dwg', bytes: bytes('AC1027') }], {}), 'Save As (Lưu thành)'],
      ['kml', () => readFormat('kml', [{ name: 'a.kml', bytes: bytes('<kml><Placemark>') }], {}), 'Tệp KML không phải XML hợp lệ.'],
    ];
    for (const [what, read, message] of cases) await expect(read(), what).rejects.toThrow(message);
  });

  it('a file over 50 MB is refused before it is read', async () => {
    const request: ReadRequest = { file: new ArrayBuffer(4), size: 50 * 1024 * 1024 + 1, name: 'lon.dxf' };
    await expect(readForeignFile(request, 'dxf', { progress() {}, stats() {}, live() {} })).rejects.toThrow('Tệp vượt giới hạn 50 MB.');
  });

  it('a .prj naming one of our grids that does not hold for the positions is refused for what is wrong', async () => {
    // Positions in degrees under a VN-2000 .prj: the Shapefile written in WGS 84, its .prj taken from one in the grid.
    dir.shapefile('prj-grid', 'lo_dat', AREAS, 'UTF-8', { srs: 5897 });
    dir.shapefile('prj-degrees', 'lo_dat', AREAS, 'UTF-8');
    const gridPrj = dir.shapefileParts('prj-grid').find((p) => p.name.endsWith('.prj'))!;
    const degrees = dir.shapefileParts('prj-degrees').map((p) => (p.name.endsWith('.prj') ? gridPrj : p));
    // Positions in the grid, but of a place far south of the city.
    const south = AREAS.map((f) => ({ ...f, geometry: { ...f.geometry, coordinates: (f.geometry.coordinates as number[][][]).map((r) => r.map(([x, y]) => [x, y - 10.2])) } }));
    dir.shapefile('prj-south', 'lo_dat', south, 'UTF-8', { srs: 5897 });
    const cases: [string, { name: string; bytes: Uint8Array }[], RegExp][] = [
      ['degrees', degrees, /^Tệp khai báo hệ tọa độ VN-2000 \/ TM-3 105°00′ \(EPSG:5897\), tính bằng mét, nhưng tọa độ trong tệp tính bằng độ .* Hãy sửa hoặc bỏ tệp \.prj đi kèm rồi nhập lại\.$/],
      ['outside', dir.shapefileParts('prj-south'), /^Đối tượng #1: theo hệ tọa độ VN-2000 \/ TM-3 105°00′ \(EPSG:5897\) mà tệp khai báo, tọa độ rơi vào .* nằm ngoài Hà Nội\./],
    ];
    for (const [what, parts, message] of cases) {
      const zip = dir.zip(parts);
      await expect(readAsImport('lo-dat.zip', zip), what).rejects.toThrow(message);
    }
  });

  it('a metre file that states a system we do not convert is refused by its name', async () => {
    dir.shapefile('other', 'lo_dat', AREAS, 'UTF-8', { srs: 3857 });
    const parts = dir.shapefileParts('other');
    const request: ReadRequest = { file: parts.find((p) => p.name.endsWith('.shp'))!.bytes.slice().buffer, size: 1, name: 'lo_dat.shp', companions: parts.filter((p) => !p.name.endsWith('.shp')).map((p) => ({ name: p.name, file: p.bytes.slice().buffer })) };
    await expect(readForeignFile(request, 'shp', { progress() {}, stats() {}, live() {} })).rejects.toThrow(/^Hệ tọa độ WGS_1984_Web_Mercator_Auxiliary_Sphere chưa được hỗ trợ/);
  });
});

describe('files in metres that state no grid', () => {
  it('a DXF and a CSV in VN-2000 metres are offered the grids where they were read, the city grid first, and convert by the one chosen', async () => {
    const folder = 'metres';
    dir.shapefile(folder, 'lo_dat', AREAS, 'UTF-8', { srs: 5897 });
    dir.ogr2ogr(['-f', 'DXF', dir.path('metres.dxf'), dir.path(folder + '/lo_dat.shp')]);
    dir.ogr2ogr(['-f', 'CSV', '-lco', 'GEOMETRY=AS_XY', '-s_srs', 'EPSG:4326', '-t_srs', 'EPSG:5897', dir.path('metres.csv'), dir.writeGeoJson('metres-points.geojson', POINTS)]);
    for (const name of ['metres.dxf', 'metres.csv']) {
      const bytes = dir.read(name);
      const count = name.endsWith('.dxf') ? AREAS.length : POINTS.length;
      await expect(readAsImport(name, bytes), name).rejects.toThrow(/tọa độ vượt phạm vi WGS84 — tệp có thể dùng hệ VN-2000/);
      const index = new LayerFeatureIndex();
      const quiet = { progress() {}, stats() {} };
      const offered = await index.read(1, { file: bytes.slice().buffer, size: bytes.byteLength, name }, quiet).then(
        () => null,
        (e: unknown) => e,
      );
      expect(offered, name).toBeInstanceOf(GridsOffered);
      const { message, offer } = offered as GridsOffered;
      expect(message).toMatch(/tọa độ vượt phạm vi WGS84 — tệp có thể dùng hệ VN-2000/);
      expect(offer.declared, name).toBeNull();
      expect(offer.options[0].grid).toBe('vn2000-tm3-10500');
      expect(offer.options[0].stats!.count).toBe(count);

      // The conversion is a read of its own, told what the file is and the grid it came from.
      let info: SourceInfo | null = null;
      let stats = 0;
      await index.convert(2, 1, 'vn2000-tm3-10500', { ...quiet, stats: (s) => void (stats = s.count), source: (i) => void (info = i) });
      expect(stats).toBe(count);
      expect(info, name).toMatchObject({ format: name.endsWith('.dxf') ? 'dxf' : 'csv', chosenGrid: 'vn2000-tm3-10500' });
      // Read again (another encoding picked in the preview), the grid chosen converts it at once.
      const again = await readAsImport(name, bytes, [], { grid: 'vn2000-tm3-10500' });
      expect(again.features.length).toBe(count);
      expect(again.info).toMatchObject({ chosenGrid: 'vn2000-tm3-10500' });
      expect(again.info.grid).toBeUndefined();
    }
  });
});

describe('which reader a file needs', () => {
  it.each([
    ['a.KML', 'kml'],
    ['a.kmz', 'kmz'],
    ['a.zip', 'zip'],
    ['a.shp', 'shp'],
    ['a.dbf', 'shp'],
    ['a.dxf', 'dxf'],
    ['a.DWG', 'dwg'],
    ['a.gpx', 'gpx'],
    ['a.csv', 'csv'],
    ['a.geojson', null],
    ['a.json', null],
  ])('%s is read as %s', (name, format) => {
    expect(formatOfName(name)).toBe(format);
  });

  it('a .txt holding GeoJSON is GeoJSON, any other .txt a spreadsheet', async () => {
    const ask = (text: string) => requestFormat({ file: new Blob([text]), size: text.length, name: 'data.txt' });
    expect(await ask('  {"type":"FeatureCollection","features":[]}')).toBeNull();
    expect(await ask('x,y\n1,2\n')).toBe('csv');
  });
});

