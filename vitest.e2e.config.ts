import { defineConfig } from 'vitest/config';

// Browser tests: Debian Chromium driven by playwright-core against the built
// web edition (dist/) served by e2e/server.ts. Files: **/*.e2e.test.ts.
export default defineConfig({
  test: {
    include: ['{e2e,app,map,packs,search,layers,userdata,panels}/**/*.e2e.test.ts'],
    environment: 'node',
    passWithNoTests: true,
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    pool: 'forks',
    // Pages wait on workers, WebGL and wasm: give polled expectations room on a busy machine.
    expect: { poll: { timeout: 20_000, interval: 100 } },
  },
});
