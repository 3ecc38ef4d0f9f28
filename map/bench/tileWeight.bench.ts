// Weight of the basemap tiles the first view needs: the 3×3 tiles around the
// default centre at zooms 11–15, per source layer (bytes of the layer inside the
// uncompressed tile, features), plus each zoom's compressed total. Deterministic
// for a given archive, so two archives compare exactly:
//   npm run bench:web -- map/bench/tileWeight.bench.ts
// ORDAVIA_ARCHIVES: comma-separated archive paths (default: the built one in
// build/public/packs); the first is the reference the others are compared to.
// Prints tables; asserts only that the tiles could be read.
import { expect, it } from 'vitest';
import { openSync, readSync, closeSync, existsSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { join, resolve } from 'node:path';
import { Compression, PMTiles, type RangeResponse, type Source } from 'pmtiles';
import { DEFAULT_CENTER } from '../geometry';

const REPO = resolve(import.meta.dirname, '..', '..');
const ARCHIVES = (process.env.ORDAVIA_ARCHIVES ?? join(REPO, 'build', 'public', 'packs', 'hanoi-basemap.pmtiles'))
  .split(',')
  .filter(Boolean);
const ZOOMS = [11, 12, 13, 14, 15];

/** An archive file read by range, as the renderer's source reads it. */
class FileSource implements Source {
  constructor(private readonly path: string) {}
  getKey(): string {
    return this.path;
  }
  async getBytes(offset: number, length: number): Promise<RangeResponse> {
    const fd = openSync(this.path, 'r');
    try {
      const buf = Buffer.alloc(length);
      const n = readSync(fd, buf, 0, length, offset);
      return { data: buf.buffer.slice(buf.byteOffset, buf.byteOffset + n) };
    } finally {
      closeSync(fd);
    }
  }
}

/** Reads a protobuf varint at `pos`; returns [value, next position]. */
function varint(b: Uint8Array, pos: number): [number, number] {
  let value = 0;
  let shift = 1;
  for (;;) {
    const byte = b[pos++];
    value += (byte & 0x7f) * shift;
    if (byte < 0x80) return [value, pos];
    shift *= 128;
  }
}

/** Skips one field of wire type `wire` at `pos`. */
function skip(b: Uint8Array, pos: number, wire: number): number {
  if (wire === 0) return varint(b, pos)[1];
  if (wire === 1) return pos + 8;
  if (wire === 5) return pos + 4;
  if (wire === 2) {
    const [len, at] = varint(b, pos);
    return at + len;
  }
  throw new Error(`wire type ${wire}`);
}

interface LayerWeight {
  bytes: number;
  features: number;
}

/** Per-layer bytes and feature counts of one uncompressed vector tile. */
export function layerWeights(tile: Uint8Array): Map<string, LayerWeight> {
  const out = new Map<string, LayerWeight>();
  let pos = 0;
  while (pos < tile.length) {
    const [key, at] = varint(tile, pos);
    if (key >>> 3 !== 3 || (key & 7) !== 2) {
      pos = skip(tile, at, key & 7);
      continue;
    }
    const [len, start] = varint(tile, at);
    const end = start + len;
    let name = '';
    let features = 0;
    let p = start;
    while (p < end) {
      const [k, a] = varint(tile, p);
      const field = k >>> 3;
      if (field === 1 && (k & 7) === 2) {
        const [l, s] = varint(tile, a);
        name = new TextDecoder().decode(tile.subarray(s, s + l));
        p = s + l;
      } else {
        if (field === 2) features++;
        p = skip(tile, a, k & 7);
      }
    }
    const w = out.get(name) ?? { bytes: 0, features: 0 };
    w.bytes += end - pos;
    w.features += features;
    out.set(name, w);
    pos = end;
  }
  return out;
}

function tileOf(lon: number, lat: number, z: number): [number, number] {
  const n = 2 ** z;
  const x = Math.floor(((lon + 180) / 360) * n);
  const r = (lat * Math.PI) / 180;
  const y = Math.floor(((1 - Math.log(Math.tan(r) + 1 / Math.cos(r)) / Math.PI) / 2) * n);
  return [x, y];
}

interface ZoomWeight {
  compressed: number;
  layers: Map<string, LayerWeight>;
}

async function weigh(path: string): Promise<Map<number, ZoomWeight>> {
  // The archive hands out tiles uncompressed; its decompressor notes the stored size.
  let stored = 0;
  const archive = new PMTiles(new FileSource(path), undefined, async (buf: ArrayBuffer, compression: Compression) => {
    stored = buf.byteLength;
    if (compression === Compression.None || compression === Compression.Unknown) return buf;
    if (compression !== Compression.Gzip) throw new Error(`compression ${compression}`);
    const out = gunzipSync(new Uint8Array(buf));
    return out.buffer.slice(out.byteOffset, out.byteOffset + out.byteLength);
  });
  const out = new Map<number, ZoomWeight>();
  for (const z of ZOOMS) {
    const [cx, cy] = tileOf(DEFAULT_CENTER[0], DEFAULT_CENTER[1], z);
    const zw: ZoomWeight = { compressed: 0, layers: new Map() };
    for (let dx = -1; dx <= 1; dx++) {
      for (let dy = -1; dy <= 1; dy++) {
        const res = await archive.getZxy(z, cx + dx, cy + dy);
        if (!res) continue;
        zw.compressed += stored;
        for (const [name, w] of layerWeights(new Uint8Array(res.data))) {
          const sum = zw.layers.get(name) ?? { bytes: 0, features: 0 };
          sum.bytes += w.bytes;
          sum.features += w.features;
          zw.layers.set(name, sum);
        }
      }
    }
    out.set(z, zw);
  }
  return out;
}

const kb = (n: number) => `${(n / 1024).toFixed(0)} KB`;
const int = (n: number) => n.toLocaleString('en-US');

it('3×3 centre tiles per zoom and layer', async () => {
  const present = ARCHIVES.filter((p) => existsSync(p));
  expect(present.length, `no archive among ${ARCHIVES.join(', ')}`).toBeGreaterThan(0);
  const weights = await Promise.all(present.map(weigh));
  const lines: string[] = [];
  present.forEach((p, i) => lines.push(`archive ${i}: ${p}`));
  lines.push('', `| zoom | ${present.map((_, i) => `archive ${i}: gzip / raw / features`).join(' | ')} |`);
  for (const z of ZOOMS) {
    const cells = weights.map((w) => {
      const zw = w.get(z)!;
      let raw = 0;
      let features = 0;
      for (const l of zw.layers.values()) {
        raw += l.bytes;
        features += l.features;
      }
      return `${kb(zw.compressed)} / ${kb(raw)} / ${int(features)}`;
    });
    lines.push(`| z${z} | ${cells.join(' | ')} |`);
  }
  lines.push('', `| zoom | layer | ${present.map((_, i) => `archive ${i}: raw / features`).join(' | ')} |`);
  for (const z of ZOOMS) {
    const names = [...new Set(weights.flatMap((w) => [...w.get(z)!.layers.keys()]))].sort();
    for (const name of names) {
      const cells = weights.map((w) => {
        const l = w.get(z)!.layers.get(name);
        return l ? `${kb(l.bytes)} / ${int(l.features)}` : '—';
      });
      lines.push(`| z${z} | ${name} | ${cells.join(' | ')} |`);
    }
  }
  console.log(lines.join('\n'));
});
