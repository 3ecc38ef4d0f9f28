// Phases of reading a 50 MB / 200,000-feature file in node (V8, like the
// page): decode, nesting scan, JSON parse, validation, statistics.
import { it } from 'vitest';
import { MAX_IMPORT_BYTES, MAX_IMPORT_FEATURES, MAX_JSON_DEPTH, computeImportStats, jsonNestingExceeds, readGeoJsonFile, validateGeoJson } from '../geojson';
import { generateCollection } from './generate';
import { decodeBody, encodeBody } from '../layerBody';
import { decodeCompact, encodeCompact } from './compactForm';

function time<T>(label: string, fn: () => T, runs = 3): T {
  let result!: T;
  const ms: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    result = fn();
    ms.push(performance.now() - t);
  }
  console.log(`${label.padEnd(28)} ${ms.map((m) => m.toFixed(0).padStart(6)).join(' ')} ms`);
  return result;
}

it('import phases, 50 MB / 200000 features', async () => {
  const text = generateCollection(MAX_IMPORT_FEATURES, MAX_IMPORT_BYTES);
  const bytes = new TextEncoder().encode(text);
  console.log(`file: ${bytes.length} bytes, ${MAX_IMPORT_FEATURES} features`);
  const decoded = time('decode (UTF-8, fatal)', () => new TextDecoder('utf-8', { fatal: true }).decode(bytes));
  time('nesting scan', () => jsonNestingExceeds(decoded, MAX_JSON_DEPTH));
  const value = time('JSON.parse', () => JSON.parse(decoded));
  const collection = time('validateGeoJson', () => validateGeoJson(value));
  time('computeImportStats', () => computeImportStats(collection));
  const blob = new Blob([bytes]);
  let t = performance.now();
  await readGeoJsonFile(blob);
  console.log(`${'readGeoJsonFile (all)'.padEnd(28)} ${(performance.now() - t).toFixed(0).padStart(6)} ms`);
  t = performance.now();
  structuredClone(collection);
  console.log(`${'structuredClone (old store)'.padEnd(28)} ${(performance.now() - t).toFixed(0).padStart(6)} ms`);

  // The stored form: text slices against a compact binary form.
  const body = time('encode text body', () => encodeBody(collection), 1);
  console.log(`  text body: ${(body.blob.size / 1048576).toFixed(1)} MB in ${body.slices.length} slices`);
  for (let i = 0; i < 2; i++) {
    t = performance.now();
    await decodeBody(body);
    console.log(`${'decode text body'.padEnd(28)} ${(performance.now() - t).toFixed(0).padStart(6)} ms`);
  }
  const compact = time('encode compact binary', () => encodeCompact(collection), 1);
  const compactBytes = compact.coords.byteLength + compact.counts.byteLength + Buffer.byteLength(compact.meta);
  console.log(`  compact binary: ${(compactBytes / 1048576).toFixed(1)} MB`);
  time('decode compact binary', () => decodeCompact(compact), 2);
});
