// Import of a 20 MB zipped Shapefile and a 20 MB DXF in node (V8, like the
// import worker): the whole read (bytes, reader, validation, statistics,
// stored form), against the read of the same features as a GeoJSON file in
// the same run.
import { availableParallelism } from 'node:os';
import { zipSync } from 'fflate';
import { it } from 'vitest';
import { validateGeoJson, type FeatureCollection } from '../geojson';
import { readLayerFile } from '../readFile';
import { readForeignFile } from '../formats/readForeign';
import { readFormat } from '../formats/readFormat';
import { shapefileFiles } from '../formats/shapefileWrite';
import { WGS84_PRJ } from '../formats/prj';
import type { FileFormat } from '../formats/formatRead';

const TARGET = 20 * 1024 * 1024;
const steps = { progress() {}, stats() {}, live() {} };

/** `count` parcels (5-position rings) with Vietnamese names and a note of `pad` characters. */
function parcels(count: number, pad: number): FeatureCollection {
  const note = 'Đất ở '.repeat(Math.ceil(pad / 6)).slice(0, pad);
  const features = [];
  for (let i = 0; i < count; i++) {
    const x = 105.7 + (i % 500) * 0.0006;
    const y = 20.9 + Math.floor(i / 500) * 0.0006;
    const d = 0.0004;
    features.push({
      type: 'Feature',
      properties: { ten: `Lô ${i}`, ky_hieu: `OD-${i % 97}`, dien_tich: (i % 1000) * 1.5, ghi_chu: note },
      geometry: { type: 'Polygon', coordinates: [[[x, y], [x + d, y], [x + d, y + d], [x, y + d], [x, y]]] },
    });
  }
  return validateGeoJson({ type: 'FeatureCollection', features });
}

function dxfOf(collection: FeatureCollection): string {
  const out: string[] = ['0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n6\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n'];
  for (const f of collection.features) {
    const ring = (f.geometry as unknown as { coordinates: number[][][] }).coordinates[0].slice(0, 4);
    out.push(`0\nLWPOLYLINE\n8\nQH_DAT_O\n90\n4\n70\n1\n${ring.map(([x, y]) => `10\n${x}\n20\n${y}\n`).join('')}`);
    const [x, y] = ring[0];
    out.push(`0\nTEXT\n8\nNHAN\n10\n${x + 0.0002}\n20\n${y + 0.0002}\n40\n1.5\n1\n${f.properties.ten} ${f.properties.ghi_chu}\n`);
  }
  out.push('0\nENDSEC\n0\nEOF\n');
  return out.join('');
}

async function timed(label: string, fn: () => Promise<unknown>, runs = 3): Promise<number> {
  const ms: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    await fn();
    ms.push(performance.now() - t);
  }
  const best = Math.min(...ms);
  console.log(`${label.padEnd(34)} ${ms.map((m) => m.toFixed(0).padStart(6)).join(' ')} ms`);
  return best;
}

async function compare(format: FileFormat, name: string, bytes: Uint8Array, collection: FeatureCollection) {
  const geojson = new TextEncoder().encode(JSON.stringify(collection));
  console.log(`${name}: ${(bytes.length / 1048576).toFixed(1)} MB, ${collection.features.length} features; as GeoJSON ${(geojson.length / 1048576).toFixed(1)} MB`);
  const request = () => ({ file: bytes.slice().buffer, size: bytes.length, name });
  await timed(`  reader alone (${format})`, () => readFormat(format, [{ name, bytes }], {}));
  const ours = await timed(`  whole import of the ${format}`, async () => (await readForeignFile(request(), format, steps)).features);
  const base = await timed('  whole import of the GeoJSON', async () => {
    const read = await readLayerFile({ file: geojson.slice().buffer, size: geojson.length }, steps);
    return read.features;
  });
  console.log(`  ratio ${format} / GeoJSON: ${(ours / base).toFixed(2)} (best of 3, ${availableParallelism()} cores)`);
}

it('import of a 20 MB Shapefile and a 20 MB DXF against GeoJSON', async () => {
  // About 340 bytes per feature in .shp + .shx + .dbf with a 150-character note.
  const shapes = parcels(Math.round(TARGET / 390), 150);
  const files = shapefileFiles(shapes, 'lo_dat', WGS84_PRJ);
  const raw = Object.values(files).reduce((n, b) => n + b.length, 0);
  console.log(`Shapefile parts unpacked: ${(raw / 1048576).toFixed(1)} MB`);
  await compare('zip', 'lo_dat.zip', zipSync(files, { level: 0 }), shapes);

  const drawing = parcels(Math.round(TARGET / 330), 60);
  await compare('dxf', 'ban_ve.dxf', new TextEncoder().encode(dxfOf(drawing)), drawing);
});
