// Converting a large planning file drawn in VN-2000 metres (200,000 features,
// the most an import takes) in node (V8, like the page): the offer of grids
// (every grid tried, the likely one converted, validated and summed up), the
// statistics of the other options that follow, and the conversion by the
// chosen grid.
import { it } from 'vitest';
import { MAX_IMPORT_BYTES, MAX_IMPORT_FEATURES } from '../geojson';
import { gridById } from '../grids';
import { convertToWgs84, gridProjection, mapPositions } from '../gridConvert';
import { gridStats, offerGrids } from '../gridOffer';
import { generateCollection } from './generate';

async function time<T>(label: string, fn: () => T | Promise<T>): Promise<T> {
  const t = performance.now();
  const result = await fn();
  console.log(`${label.padEnd(34)} ${(performance.now() - t).toFixed(0).padStart(6)} ms`);
  return result;
}

it('grid offer and conversion, 200000 features in VN-2000 metres', async () => {
  const grid = gridById('vn2000-tm3-10500')!;
  const projection = await gridProjection(grid);
  const degrees = JSON.parse(generateCollection(MAX_IMPORT_FEATURES, MAX_IMPORT_BYTES));
  const metres = mapPositions(degrees, (lon, lat) => projection.fromWgs84(lon, lat));
  let positions = 0;
  mapPositions(metres, (x, y) => (positions++, [x, y]));
  console.log(`file: ${MAX_IMPORT_FEATURES} features, ${positions} positions`);
  const offer = (await time('offerGrids (shown to the user)', () => offerGrids(metres)))!;
  console.log(`options: ${offer.options.map((o) => o.grid).join(', ')}`);
  await time('gridStats (the other options)', async () => {
    for (const o of offer.options) if (!o.stats) await gridStats(metres, o.grid);
  });
  await time('convertToWgs84 (one grid)', () => convertToWgs84(metres, projection));
});
