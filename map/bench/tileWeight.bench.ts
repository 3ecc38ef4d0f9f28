// Weight of the basemap tiles the first view needs: the 3×3 tiles around the
// default centre at zooms 11–15, per source layer (bytes of the layer inside the
// uncompressed tile, features), plus each zoom's compressed total. Deterministic
// for a given archive, so two archives compare exactly:
//   npm run bench:web -- map/bench/tileWeight.bench.ts
// ORDAVIA_ARCHIVES: comma-separated archive paths (default: the built one in
// build/public/packs); the first is the reference the others are compared to.
// Prints tables; asserts only that the tiles could be read.
import { expect, it } from 'vitest';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { DEFAULT_CENTER } from '../geometry';
import { readVectorTile } from '../vectorTile';
import { openArchiveFile } from '../archiveFile';

const REPO = resolve(import.meta.dirname, '..', '..');
const ARCHIVES = (process.env.ORDAVIA_ARCHIVES ?? join(REPO, 'build', 'public', 'packs', 'hanoi-basemap.pmtiles'))
  .split(',')
  .filter(Boolean);
const ZOOMS = [11, 12, 13, 14, 15];

function tileOf(lon: number, lat: number, z: number): [number, number] {
  const n = 2 ** z;
  const x = Math.floor(((lon + 180) / 360) * n);
  const r = (lat * Math.PI) / 180;
  const y = Math.floor(((1 - Math.log(Math.tan(r) + 1 / Math.cos(r)) / Math.PI) / 2) * n);
  return [x, y];
}

interface LayerWeight {
  bytes: number;
  features: number;
}

interface ZoomWeight {
  compressed: number;
  layers: Map<string, LayerWeight>;
}

async function weigh(path: string): Promise<Map<number, ZoomWeight>> {
  let stored = 0;
  const archive = openArchiveFile(path, (bytes) => (stored = bytes));
  const out = new Map<number, ZoomWeight>();
  for (const z of ZOOMS) {
    const [cx, cy] = tileOf(DEFAULT_CENTER[0], DEFAULT_CENTER[1], z);
    const zw: ZoomWeight = { compressed: 0, layers: new Map() };
    for (let dx = -1; dx <= 1; dx++) {
      for (let dy = -1; dy <= 1; dy++) {
        const res = await archive.getZxy(z, cx + dx, cy + dy);
        if (!res) continue;
        zw.compressed += stored;
        for (const layer of readVectorTile(new Uint8Array(res.data))) {
          const sum = zw.layers.get(layer.name) ?? { bytes: 0, features: 0 };
          sum.bytes += layer.bytes;
          sum.features += layer.features.length;
          zw.layers.set(layer.name, sum);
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
