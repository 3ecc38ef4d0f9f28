// The built basemap archive against what the offline style reads from it:
// the tiles below zoom 15 carry lean copies of the roads (the style labels
// minor roads and shows oneway arrows only from zoom 15 on), and yet every
// attribute a layer draws or labels with is there at the zooms it is drawn.
// Runs over the archive of the data build (build/public) when there is one,
// or over ORDAVIA_BASEMAP_ARCHIVE.
import { describe, expect, it } from 'vitest';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { PMTiles } from 'pmtiles';
import { DEFAULT_CENTER } from './geometry';
import { readVectorTile, type TileValue } from './vectorTile';
import { openArchiveFile } from './archiveFile';

const ARCHIVE = process.env.ORDAVIA_BASEMAP_ARCHIVE ?? join(resolve(import.meta.dirname, '..'), 'build', 'public', 'packs', 'hanoi-basemap.pmtiles');

type Props = Record<string, TileValue>;

/** The features of `layer` in the 3×3 tiles around the default centre at zoom `z`. */
async function centreFeatures(archive: PMTiles, z: number, layer: string): Promise<Props[]> {
  const n = 2 ** z;
  const cx = Math.floor(((DEFAULT_CENTER[0] + 180) / 360) * n);
  const lat = (DEFAULT_CENTER[1] * Math.PI) / 180;
  const cy = Math.floor(((1 - Math.log(Math.tan(lat) + 1 / Math.cos(lat)) / Math.PI) / 2) * n);
  const out: Props[] = [];
  for (let dx = -1; dx <= 1; dx++)
    for (let dy = -1; dy <= 1; dy++) {
      const tile = await archive.getZxy(z, cx + dx, cy + dy);
      if (!tile) continue;
      for (const l of readVectorTile(new Uint8Array(tile.data))) if (l.name === layer) out.push(...l.features);
    }
  return out;
}

const road = (f: Props) => f.kind === 'highway' || f.kind === 'major_road';
const minor = (f: Props) => f.kind === 'minor_road' || f.kind === 'path' || f.kind === 'other';

// [what, source layer, zooms, features that must be there]
const PRESENT: Array<[string, string, number[], (f: Props) => boolean]> = [
  ['major road labels', 'roads', [11, 12, 13, 14, 15], (f) => road(f) && typeof f.name === 'string' && f.min_zoom !== undefined],
  ['road shields', 'roads', [11, 12, 13], (f) => road(f) && typeof f.shield_text === 'string'],
  ['minor roads', 'roads', [12, 13, 14, 15], (f) => f.kind === 'minor_road' && f.kind_detail !== 'service'],
  ['service roads', 'roads', [13, 14, 15], (f) => f.kind === 'minor_road' && f.kind_detail === 'service'],
  ['paths', 'roads', [13, 14, 15], (f) => f.kind === 'path'],
  ['links', 'roads', [13, 14, 15], (f) => f.is_link === true],
  ['bridges', 'roads', [12, 13, 14, 15], (f) => f.is_bridge === true],
  ['rails', 'roads', [11, 12, 13, 14, 15], (f) => f.kind === 'rail'],
  ['minor road labels', 'roads', [15], (f) => minor(f) && typeof f.name === 'string'],
  ['oneway arrows', 'roads', [15], (f) => f.oneway === 'yes'],
  ['ward labels', 'places', [11, 12, 13, 14, 15], (f) => f.kind === 'locality' && typeof f['name:vi'] === 'string'],
  ['point labels', 'pois', [14, 15], (f) => typeof f.kind === 'string' && typeof f.min_zoom === 'number' && typeof f['name:vi'] === 'string'],
];

// [what, source layer, zooms, features that must not be there]
const ABSENT: Array<[string, string, number[], (f: Props) => boolean]> = [
  ['minor road names', 'roads', [11, 12, 13, 14], (f) => minor(f) && f.name !== undefined],
  ['oneway', 'roads', [11, 12, 13, 14], (f) => f.oneway !== undefined],
  ['road kinds the style does not tell apart', 'roads', [11, 12, 13, 14], (f) => f.kind_detail !== undefined && f.kind_detail !== 'service'],
  ['English names', 'roads', [11, 12, 13, 14, 15], (f) => f['name:en'] !== undefined],
];

describe.skipIf(!existsSync(ARCHIVE))('built basemap tiles around the centre', () => {
  const archive = openArchiveFile(ARCHIVE);

  it.each(PRESENT)('carry %s (%s) at the zooms they are drawn', async (_what, layer, zooms, wanted) => {
    for (const z of zooms) expect((await centreFeatures(archive, z, layer)).filter(wanted).length, `z${z}`).toBeGreaterThan(0);
  });

  it.each(ABSENT)('leave out %s (%s) where the style does not read them', async (_what, layer, zooms, unwanted) => {
    for (const z of zooms) expect((await centreFeatures(archive, z, layer)).filter(unwanted).length, `z${z}`).toBe(0);
  });

  it('combine the low road copies: far fewer features below zoom 15 than lines at zoom 15', async () => {
    const low = (await centreFeatures(archive, 14, 'roads')).length;
    const full = (await centreFeatures(archive, 15, 'roads')).length;
    // The z14 centre covers four times the ground of the z15 centre.
    expect(low).toBeLessThan(full / 2);
  });
});
