import { defineConfig } from 'vitest/config';
import { resolve } from 'node:path';

// Benchmarks of the import path; they print figures and assert nothing about
// time. Run: npx vitest run --config userdata/bench/bench.config.ts
export default defineConfig({
  root: resolve(import.meta.dirname, '../..'),
  test: {
    include: ['userdata/bench/*.bench.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    pool: 'forks',
  },
});
