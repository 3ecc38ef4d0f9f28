// Layers exported as KML and as zipped Shapefiles, read back by GDAL: the same
// features, names (UTF-8, as the .cpg says), properties and positions, in the
// grid the layer came from.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { unzipSync } from 'fflate';
import { afterAll, describe, expect, it } from 'vitest';
import { layerKml, layerShapefileZip } from './exportFormats';
import { FixtureDir, largestShiftM, sourceFeatures } from './formats/fixtures';
import { validateGeoJson } from './geojson';
import { gridById } from './grids';

const dir = new FixtureDir();
afterAll(() => dir.remove());

/** Extra shapes a layer may hold: a multipolygon, a collection of a point and a line, a feature without geometry. */
const MIXED = [
  ...sourceFeatures(),
  {
    type: 'Feature',
    properties: { ten: 'Hai lô', ma: 'G7', so: 0.25, dung: true },
    geometry: {
      type: 'MultiPolygon',
      coordinates: [
        [[[105.851, 21.051], [105.8522, 21.0511], [105.8516, 21.0523], [105.851, 21.051]]],
        [[[105.853, 21.053], [105.8542, 21.0531], [105.8536, 21.0543], [105.853, 21.053]]],
      ],
    },
  },
  { type: 'Feature', properties: { ten: 'Chưa vẽ', ma: 'H8', so: 1e6 }, geometry: null },
];

const collection = validateGeoJson({ type: 'FeatureCollection', features: MIXED });

interface GdalFeature {
  properties: Record<string, unknown>;
  geometry: { type: string; coordinates: unknown } | null;
}

/** What GDAL reads from a file, in WGS 84. */
function gdalRead(path: string): GdalFeature[] {
  const out = execFileSync('ogr2ogr', ['-f', 'GeoJSON', '-t_srs', 'EPSG:4326', '/vsistdout/', path], { maxBuffer: 64 << 20 });
  return (JSON.parse(out.toString('utf8')) as { features: GdalFeature[] }).features;
}

function unzipTo(folder: string, bytes: Uint8Array): string[] {
  mkdirSync(dir.path(folder), { recursive: true });
  const entries = unzipSync(bytes);
  for (const [name, data] of Object.entries(entries)) writeFileSync(join(dir.path(folder), name), data);
  return Object.keys(entries).sort();
}

describe('export for other programs', () => {
  it('KML: GDAL reads every feature with its name, properties and positions', async () => {
    const { name, bytes } = await layerKml(collection, 'Lô đất <mới> & cũ', 'lo-dat');
    expect(name).toBe('lo-dat.kml');
    writeFileSync(dir.path(name), bytes);
    const read = gdalRead(dir.path(name));
    expect(read.length).toBe(MIXED.length);
    for (const source of MIXED) {
      const f = read.find((g) => g.properties.Name === source.properties.ten)!;
      expect(f, source.properties.ten).toBeDefined();
      expect(f.properties).toMatchObject(Object.fromEntries(Object.entries(source.properties).map(([k, v]) => [k, String(v)])));
      if (source.geometry) expect(largestShiftM(f.geometry, source.geometry)).toBeLessThan(0.001);
      else expect(f.geometry).toBeNull();
    }
  });

  it.each([
    ['in WGS 84', undefined],
    ['back in the grid it came from', 'vn2000-tm3-10500'],
    ['back in UTM', 'vn2000-utm48n'],
  ])('Shapefile %s: GDAL reads one file per kind of shape, with UTF-8 attributes and positions within 0.05 m', async (_c, gridId) => {
    const grid = gridById(gridId);
    const { name, bytes } = await layerShapefileZip(collection, 'lo-dat', grid);
    const base = grid ? 'lo-dat-' + grid.id : 'lo-dat';
    expect(name).toBe(base + '.zip');
    const folder = 'shp-' + (gridId ?? 'wgs84');
    const files = unzipTo(folder, bytes);
    expect(files).toEqual(
      ['_diem', '_duong', '_vung'].flatMap((s) => ['cpg', 'dbf', 'prj', 'shp', 'shx'].map((e) => `${base}${s}.${e}`)).sort(),
    );
    const prj = execFileSync('gdalsrsinfo', ['-e', join(dir.path(folder), base + '_vung.prj')]).toString();
    expect(prj).toContain(grid ? `EPSG:${grid.epsg}` : 'EPSG:4326');
    const read = ['_diem', '_duong', '_vung'].flatMap((s) => gdalRead(join(dir.path(folder), `${base}${s}.shp`)));
    // The feature without geometry is kept as a null record of the first file.
    expect(read.length).toBe(MIXED.length);
    for (const source of MIXED) {
      const f = read.find((g) => g.properties.ten === source.properties.ten)!;
      expect(f, source.properties.ten).toBeDefined();
      expect(f.properties).toMatchObject('dung' in source.properties ? { ...source.properties, dung: 'T' } : source.properties);
      if (source.geometry) expect(largestShiftM(f.geometry, source.geometry as never), source.properties.ten).toBeLessThan(0.05);
      else expect(f.geometry).toBeNull();
    }
  });

  it('Shapefile field names: marks folded, cut to 10 characters, kept apart; long texts cut at a character', async () => {
    const data = validateGeoJson({
      type: 'FeatureCollection',
      features: [
        { type: 'Feature', properties: { 'Diện tích đất ở': 1, 'Diện tích đất khác': 2, ghi_chu: 'Đường '.repeat(60) }, geometry: { type: 'Point', coordinates: [105.8, 21] } },
      ],
    });
    const { bytes } = await layerShapefileZip(data, 'ten', undefined);
    unzipTo('fields', bytes);
    const [f] = gdalRead(join(dir.path('fields'), 'ten.shp'));
    expect(Object.keys(f.properties)).toEqual(['Dien_tich_', 'Dien_tic_1', 'ghi_chu']);
    const note = f.properties.ghi_chu as string;
    expect(new TextEncoder().encode(note).length).toBeLessThanOrEqual(254);
    expect('Đường '.repeat(60).startsWith(note)).toBe(true);
  });
});
