// Phases of reading a 50 MB / 200,000-feature file in node (V8, like the
// page): decode, nesting scan, JSON parse, validation, statistics.
import { it } from 'vitest';
import { MAX_IMPORT_BYTES, MAX_IMPORT_FEATURES, MAX_JSON_DEPTH, computeImportStats, jsonNestingExceeds, readGeoJsonFile, validateGeoJson } from '../geojson';
import { generateCollection } from './generate';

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
  console.log(`${'structuredClone (≈ store)'.padEnd(28)} ${(performance.now() - t).toFixed(0).padStart(6)} ms`);
});
