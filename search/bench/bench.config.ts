import { defineConfig } from 'vitest/config';
import { resolve } from 'node:path';

// Benchmarks of the search panel; they print figures and assert nothing about
// time. Run: npx vitest run --config search/bench/bench.config.ts
export default defineConfig({
  root: resolve(import.meta.dirname, '../..'),
  test: {
    include: ['search/bench/*.bench.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 120_000,
    pool: 'forks',
  },
});
