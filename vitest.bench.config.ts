import { defineConfig } from 'vitest/config';
import { resolve } from 'node:path';

// Benchmarks of the web application (Chromium and node): they print figures
// and assert nothing about time; not part of the test run.
//   npm run bench:web                       every benchmark
//   npm run bench:web -- search/bench       one folder (or one file)
export default defineConfig({
  resolve: { alias: { '@zip': resolve(import.meta.dirname, 'node_modules/fflate/lib/browser.cjs') } },
  test: {
    include: ['{map,packs,search,userdata}/bench/*.bench.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    pool: 'forks',
  },
});
