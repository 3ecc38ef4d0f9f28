// A zip of several Shapefiles taken whole, read through the holder of the
// features as the import panel reads it: every other layer comes back
// validated, in the encoding picked; a layer that breaks a rule refuses the
// whole, named, and lets go of what was read.
import { afterAll, describe, expect, it } from 'vitest';
import { nextMillisecond, readOtherLayers, titleOfLayer } from './allLayers';
import { FixtureDir, sourceFeatures } from './formats/fixtures';
import type { FormatChoice } from './formats/formatRead';
import { inPageLayerFeatures, type UserLayerFeatures } from './layerFeatures';
import { readUserFile } from './readClient';

const dir = new FixtureDir();
afterAll(() => dir.remove());

const SOURCE = sourceFeatures();
const AREAS = SOURCE.slice(0, 3);
const POINTS = SOURCE.slice(4);

/** The holder with a count of the reads it was asked to let go. */
function holder(): UserLayerFeatures & { dropped: number } {
  const inner = inPageLayerFeatures();
  const out = {
    ...inner,
    dropped: 0,
    read(file: Parameters<UserLayerFeatures['read']>[0], listener: Parameters<UserLayerFeatures['read']>[1]) {
      const held = inner.read(file, listener);
      return { ...held, drop: () => ((out.dropped += 1), held.drop()) };
    },
  };
  return out;
}

function readerOf(h: UserLayerFeatures, zip: Uint8Array) {
  return (choice: FormatChoice, signal: AbortSignal) =>
    readUserFile(h, new File([zip.slice()], 'quy-hoach.zip'), () => {}, signal, { choice });
}

describe('a zip of several Shapefiles taken whole', () => {
  it('reads every layer but the previewed one, validated, in the encoding picked', async () => {
    dir.shapefile('two', 'lo_dat', AREAS, 'UTF-8');
    dir.shapefile('two', 'diem', POINTS, 'CP1258', { keepCpg: false });
    dir.shapefile('two', 'moc', POINTS.slice(0, 1), 'CP1258', { keepCpg: false });
    const zip = dir.zip(dir.shapefileParts('two'));
    const h = holder();
    const stop = new AbortController();
    const read = await readOtherLayers(readerOf(h, zip), ['diem', 'lo_dat', 'moc'], 'lo_dat', { encoding: 'cp1258' }, stop.signal);
    expect(read.map((r) => r.layer)).toEqual(['diem', 'moc']);
    expect(read.map((r) => r.result.stats.count)).toEqual([POINTS.length, 1]);
    expect(read[0].result.source).toMatchObject({ layer: 'diem', encoding: 'cp1258', names: POINTS.map((p) => p.properties.ten) });
    expect(h.dropped).toBe(0);
    // Stopped: what was read is let go.
    stop.abort();
    expect(h.dropped).toBe(2);
  });

  it('is refused by a layer that breaks a rule, named, with what to do for a layer in metres that states no grid', async () => {
    dir.shapefile('bad', 'lo_dat', AREAS, 'UTF-8');
    dir.shapefile('bad', 'mot', AREAS, 'UTF-8', { srs: 5897 });
    const parts = dir.shapefileParts('bad');
    const h = holder();
    const withoutPrj = dir.zip(parts.filter((p) => p.name !== 'mot.prj'));
    await expect(readOtherLayers(readerOf(h, withoutPrj), ['lo_dat', 'mot'], 'lo_dat', {}, new AbortController().signal)).rejects.toThrow(
      /^Lớp “mot”: .*tọa độ vượt phạm vi WGS84.* Hãy chọn riêng lớp này để chuyển hệ tọa độ\.$/,
    );
    const withoutDbf = dir.zip(parts.filter((p) => p.name !== 'mot.dbf'));
    await expect(readOtherLayers(readerOf(h, withoutDbf), ['lo_dat', 'mot'], 'lo_dat', {}, new AbortController().signal)).rejects.toThrow(
      /^Lớp “mot”: Thiếu tệp “mot\.dbf”/,
    );
  });

  it('names each layer under the name given to the whole, and gives each its own millisecond', async () => {
    expect(titleOfLayer(' Quy hoạch Ba Đình ', 'lo_dat')).toBe('Quy hoạch Ba Đình – lo_dat');
    const before = Date.now();
    await nextMillisecond();
    expect(Date.now()).toBeGreaterThan(before);
  });
});
