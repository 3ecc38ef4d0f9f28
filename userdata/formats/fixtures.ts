// Test files of every format the import reads, written by GDAL (ogr2ogr) from
// one GeoJSON collection, and the comparison of what a reader gives back with
// that collection. Used by the format tests and the browser test.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { zipSync } from 'fflate';
import { haversineMeters, type Position } from '../../map/geometry';

/** Names of the source, and the same names as VNI fonts show them when read as Windows Latin-1. */
export const NAMES: readonly (readonly [string, string])[] = [
  ['Hà Nội', 'Haø Noäi'],
  ['Quận Ba Đình', 'Quaän Ba Ñình'],
  ['Khu đô thị mới', 'Khu ñoâ thò môùi'],
  ['Đường Nguyễn Trãi', 'Ñöôøng Nguyeãn Traõi'],
  ['Ngõ 12 ngách 34, Mỹ Đình', 'Ngoõ 12 ngaùch 34, Myõ Ñình'],
  ['Thành phố Hồ Chí Minh', 'Thaønh phoá Hoà Chí Minh'],
];

type Geometry = { type: string; coordinates: unknown };
export interface SourceFeature {
  type: 'Feature';
  properties: { ten: string; ma: string; so: number };
  geometry: Geometry;
}

function square(x: number, y: number, d: number): Position[] {
  return [
    [x, y],
    [x + d, y + d / 7],
    [x + d * 1.1, y + d],
    [x - d / 9, y + d * 1.05],
    [x, y],
  ];
}

/** The source collection: three areas (one with a hole), a line and two points around Ba Đình. */
export function sourceFeatures(vni = false): SourceFeature[] {
  const name = (i: number) => NAMES[i][vni ? 1 : 0];
  const f = (i: number, ma: string, so: number, geometry: Geometry): SourceFeature => ({
    type: 'Feature',
    properties: { ten: name(i), ma, so },
    geometry,
  });
  return [
    f(0, 'A1', 12, { type: 'Polygon', coordinates: [square(105.8101, 21.0301, 0.004), square(105.81113, 21.03117, 0.001).reverse()] }),
    f(1, 'B2', 3.5, { type: 'Polygon', coordinates: [square(105.8207, 21.0352, 0.002)] }),
    f(2, 'C3', 0, { type: 'Polygon', coordinates: [square(105.8305, 21.0405, 0.003)] }),
    f(3, 'D4', 7, { type: 'LineString', coordinates: [[105.8003, 21.0203], [105.8056, 21.0249], [105.8131, 21.0262]] }),
    f(4, 'E5', 1, { type: 'Point', coordinates: [105.8402, 21.0451] }),
    f(5, 'F6', 2, { type: 'Point', coordinates: [105.8453, 21.0504] }),
  ];
}

export class FixtureDir {
  readonly dir = mkdtempSync(join(tmpdir(), 'ordavia-formats-'));

  path(name: string): string {
    return join(this.dir, name);
  }

  writeGeoJson(name: string, features: readonly SourceFeature[]): string {
    const path = this.path(name);
    writeFileSync(path, JSON.stringify({ type: 'FeatureCollection', features }));
    return path;
  }

  ogr2ogr(args: readonly string[]): void {
    execFileSync('ogr2ogr', [...args], { stdio: ['ignore', 'ignore', 'pipe'] });
  }

  read(name: string): Uint8Array {
    return new Uint8Array(readFileSync(this.path(name)));
  }

  /** The files of a Shapefile written under `folder`, by name. */
  shapefileParts(folder: string): { name: string; bytes: Uint8Array }[] {
    return readdirSync(this.path(folder)).map((name) => ({ name, bytes: this.read(join(folder, name)) }));
  }

  /**
   * A Shapefile of `features` in `encoding` (GDAL's name for it), in EPSG `srs`
   * when given; `keepCpg` false removes the .cpg, as old files have none.
   */
  shapefile(folder: string, layer: string, features: readonly SourceFeature[], encoding: string, options: { srs?: number; keepCpg?: boolean } = {}) {
    const source = this.writeGeoJson(`${folder}-${layer}.geojson`, features);
    const srs = options.srs ? ['-t_srs', `EPSG:${options.srs}`] : [];
    this.ogr2ogr(['-f', 'ESRI Shapefile', ...srs, '-lco', `ENCODING=${encoding}`, '-nln', layer, this.path(folder), source]);
    if (options.keepCpg === false) unlinkSync(this.path(join(folder, `${layer}.cpg`)));
  }

  zip(entries: readonly { name: string; bytes: Uint8Array }[]): Uint8Array {
    return zipSync(Object.fromEntries(entries.map((e) => [e.name, e.bytes])));
  }

  remove(): void {
    rmSync(this.dir, { recursive: true, force: true });
  }
}

/** Text in a legacy encoding, through glibc's converter. */
export function iconv(text: string, to: string): Uint8Array {
  return new Uint8Array(execFileSync('iconv', ['-f', 'UTF-8', '-t', to], { input: text }));
}

function positions(value: unknown, out: Position[] = []): Position[] {
  if (Array.isArray(value) && typeof value[0] === 'number') out.push([value[0], value[1] as number]);
  else if (Array.isArray(value)) for (const v of value) positions(v, out);
  return out;
}

/** The distinct positions of a geometry, by longitude (rings' closing positions and order left out; test shapes have no two positions at one longitude). */
export function distinctPositions(geometry: { coordinates?: unknown } | null): Position[] {
  const seen = new Map<string, Position>();
  for (const p of positions(geometry?.coordinates)) seen.set(p[0].toFixed(7) + ',' + p[1].toFixed(7), p);
  return [...seen.values()].sort((a, b) => a[0] - b[0]);
}

/** The largest distance in metres between the positions of two geometries, or Infinity when they differ in number. */
export function largestShiftM(a: { coordinates?: unknown } | null, b: { coordinates?: unknown } | null): number {
  const pa = distinctPositions(a);
  const pb = distinctPositions(b);
  if (pa.length !== pb.length) return Infinity;
  return pa.reduce((m, p, i) => Math.max(m, haversineMeters(p, pb[i])), 0);
}
