// Small PMTiles v3 archives and Mapbox vector tiles for tests (node only):
// enough of both formats to exercise the protocol handler and draw an
// offline style without the full city archive.
import { gzipSync } from 'node:zlib';
import { zxyToTileId } from 'pmtiles';

// ---- protobuf ----------------------------------------------------------------

class Pbf {
  bytes: number[] = [];
  varint(v: number): this {
    let n = v;
    while (n >= 0x80) {
      this.bytes.push((n % 0x80) | 0x80);
      n = Math.floor(n / 0x80);
    }
    this.bytes.push(n);
    return this;
  }
  key(field: number, wire: number): this {
    return this.varint(field * 8 + wire);
  }
  bytesField(field: number, data: Uint8Array | number[]): this {
    this.key(field, 2).varint(data.length);
    for (const b of data) this.bytes.push(b);
    return this;
  }
  string(field: number, s: string): this {
    return this.bytesField(field, new TextEncoder().encode(s));
  }
  packed(field: number, values: number[]): this {
    const inner = new Pbf();
    for (const v of values) inner.varint(v);
    return this.bytesField(field, inner.bytes);
  }
  uint(field: number, v: number): this {
    return this.key(field, 0).varint(v);
  }
  toBytes(): Uint8Array {
    return Uint8Array.from(this.bytes);
  }
}

const zigzag = (n: number) => (n << 1) ^ (n >> 31);

// ---- vector tiles ------------------------------------------------------------

export type TileValue = string | number | boolean;

/** A feature in tile coordinates (0..4096). Polygons: rings without the closing position. */
export interface TileFeature {
  type: 'Point' | 'LineString' | 'Polygon';
  coords: [number, number][][];
  properties: Record<string, TileValue>;
  id?: number;
}

function encodeGeometry(f: TileFeature): number[] {
  const out: number[] = [];
  let cx = 0;
  let cy = 0;
  for (const part of f.coords) {
    part.forEach(([x, y], i) => {
      if (i === 0) out.push((1 & 0x7) | (1 << 3));
      else if (i === 1) out.push((2 & 0x7) | ((part.length - 1) << 3));
      out.push(zigzag(x - cx), zigzag(y - cy));
      cx = x;
      cy = y;
    });
    if (f.type === 'Polygon') out.push((7 & 0x7) | (1 << 3));
  }
  return out;
}

/** Encodes layers of features as one Mapbox vector tile (extent 4096). */
export function encodeVectorTile(layers: Record<string, TileFeature[]>): Uint8Array {
  const tile = new Pbf();
  for (const [name, features] of Object.entries(layers)) {
    const layer = new Pbf();
    layer.uint(15, 2).string(1, name);
    const keys: string[] = [];
    const values: TileValue[] = [];
    const valueKey = (v: TileValue) => `${typeof v}:${String(v)}`;
    const valueIndex = new Map<string, number>();
    for (const f of features) {
      const tags: number[] = [];
      for (const [k, v] of Object.entries(f.properties)) {
        let ki = keys.indexOf(k);
        if (ki < 0) ki = keys.push(k) - 1;
        let vi = valueIndex.get(valueKey(v));
        if (vi === undefined) {
          vi = values.push(v) - 1;
          valueIndex.set(valueKey(v), vi);
        }
        tags.push(ki, vi);
      }
      const feature = new Pbf();
      if (f.id !== undefined) feature.uint(1, f.id);
      if (tags.length) feature.packed(2, tags);
      feature.uint(3, f.type === 'Point' ? 1 : f.type === 'LineString' ? 2 : 3);
      feature.packed(4, encodeGeometry(f));
      layer.bytesField(2, feature.bytes);
    }
    for (const k of keys) layer.string(3, k);
    for (const v of values) {
      const value = new Pbf();
      if (typeof v === 'string') value.string(1, v);
      else if (typeof v === 'boolean') value.uint(7, v ? 1 : 0);
      else if (Number.isInteger(v) && v >= 0) value.uint(5, v);
      else {
        const b = new Uint8Array(8);
        new DataView(b.buffer).setFloat64(0, v, true);
        value.key(3, 1);
        for (const x of b) value.bytes.push(x);
      }
      layer.bytesField(4, value.bytes);
    }
    layer.uint(5, 4096);
    tile.bytesField(3, layer.bytes);
  }
  return tile.toBytes();
}

// ---- PMTiles v3 --------------------------------------------------------------

export interface FixtureTile {
  z: number;
  x: number;
  y: number;
  data: Uint8Array;
}

export interface FixtureOptions {
  tiles: FixtureTile[];
  /** 1 = MVT (default), 2 = PNG … */
  tileType?: number;
  /** Compress tiles and directories with gzip (default true). */
  gzip?: boolean;
  bounds?: [number, number, number, number];
  minZoom?: number;
  maxZoom?: number;
  center?: [number, number, number];
  metadata?: Record<string, unknown>;
}

function setU64(view: DataView, at: number, v: number): void {
  view.setUint32(at, v % 2 ** 32, true);
  view.setUint32(at + 4, Math.floor(v / 2 ** 32), true);
}

/** Writes a single-directory PMTiles v3 archive holding the given tiles. */
export function buildPmtiles(options: FixtureOptions): Uint8Array {
  const gzip = options.gzip ?? true;
  const compress = (b: Uint8Array) => (gzip ? new Uint8Array(gzipSync(b)) : b);
  const tiles = options.tiles
    .map((t) => ({ id: zxyToTileId(t.z, t.x, t.y), data: compress(t.data) }))
    .sort((a, b) => a.id - b.id);
  const zooms = options.tiles.map((t) => t.z);
  const minZoom = options.minZoom ?? (zooms.length ? Math.min(...zooms) : 0);
  const maxZoom = options.maxZoom ?? (zooms.length ? Math.max(...zooms) : 0);

  const dir = new Pbf();
  dir.varint(tiles.length);
  let last = 0;
  for (const t of tiles) {
    dir.varint(t.id - last);
    last = t.id;
  }
  for (let i = 0; i < tiles.length; i++) dir.varint(1);
  for (const t of tiles) dir.varint(t.data.length);
  tiles.forEach((_t, i) => dir.varint(i === 0 ? 1 : 0));
  const root = compress(dir.toBytes());
  const meta = compress(new TextEncoder().encode(JSON.stringify(options.metadata ?? {})));
  const dataLength = tiles.reduce((n, t) => n + t.data.length, 0);

  const headerLength = 127;
  const total = headerLength + root.length + meta.length + dataLength;
  const out = new Uint8Array(total);
  const view = new DataView(out.buffer);
  out.set(new TextEncoder().encode('PMTiles'), 0);
  out[7] = 3;
  const rootAt = headerLength;
  const metaAt = rootAt + root.length;
  const dataAt = metaAt + meta.length;
  setU64(view, 8, rootAt);
  setU64(view, 16, root.length);
  setU64(view, 24, metaAt);
  setU64(view, 32, meta.length);
  setU64(view, 40, dataAt + dataLength);
  setU64(view, 48, 0);
  setU64(view, 56, dataAt);
  setU64(view, 64, dataLength);
  setU64(view, 72, tiles.length);
  setU64(view, 80, tiles.length);
  setU64(view, 88, tiles.length);
  out[96] = 1;
  out[97] = gzip ? 2 : 1;
  out[98] = gzip ? 2 : 1;
  out[99] = options.tileType ?? 1;
  out[100] = minZoom;
  out[101] = maxZoom;
  const [w, s, e, n] = options.bounds ?? [105.28, 20.56, 106.02, 21.39];
  view.setInt32(102, Math.round(w * 1e7), true);
  view.setInt32(106, Math.round(s * 1e7), true);
  view.setInt32(110, Math.round(e * 1e7), true);
  view.setInt32(114, Math.round(n * 1e7), true);
  const [clon, clat, cz] = options.center ?? [105.8342, 21.0278, minZoom];
  out[118] = cz;
  view.setInt32(119, Math.round(clon * 1e7), true);
  view.setInt32(123, Math.round(clat * 1e7), true);
  out.set(root, rootAt);
  out.set(meta, metaAt);
  let at = dataAt;
  for (const t of tiles) {
    out.set(t.data, at);
    at += t.data.length;
  }
  return out;
}

/** Tile column and row of a position at a zoom. */
export function lonLatToTile(lon: number, lat: number, z: number): { x: number; y: number } {
  const n = 2 ** z;
  const x = Math.floor(((lon + 180) / 360) * n);
  const r = (lat * Math.PI) / 180;
  const y = Math.floor(((1 - Math.log(Math.tan(r) + 1 / Math.cos(r)) / Math.PI) / 2) * n);
  return { x, y };
}

/**
 * A small offline basemap of the city centre in the basemap schema: at each
 * zoom from `minZoom` to `maxZoom`, the tile holding `DEFAULT_CENTER` carries
 * land, a lake and a place label with Vietnamese tone marks.
 */
export function centreBasemapFixture(minZoom = 10, maxZoom = 14, label = 'Hồ Hoàn Kiếm Phường Hàng Bạc Ậ'): Uint8Array {
  const tiles: FixtureTile[] = [];
  for (let z = minZoom; z <= maxZoom; z++) {
    const { x, y } = lonLatToTile(105.8342, 21.0278, z);
    const data = encodeVectorTile({
      earth: [{ type: 'Polygon', coords: [[[-64, -64], [4160, -64], [4160, 4160], [-64, 4160]]], properties: { kind: 'earth' } }],
      water: [
        { type: 'Polygon', coords: [[[1024, 1024], [3072, 1024], [3072, 3072], [1024, 3072]]], properties: { kind: 'lake', min_zoom: 0 } },
      ],
      places: [
        {
          type: 'Point',
          coords: [[[2048, 2048]]],
          properties: { kind: 'locality', name: label, 'name:vi': label, min_zoom: 0, population_rank: 10 },
        },
      ],
    });
    tiles.push({ z, x, y, data });
  }
  return buildPmtiles({ tiles, minZoom, maxZoom });
}
