import { defineConfig } from 'vitest/config';

// Benchmarks that print figures (not part of the test run):
//   npx vitest run --config map/bench/vitest.config.ts
export default defineConfig({
  test: {
    include: ['map/bench/**/*.bench.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    pool: 'forks',
  },
});
