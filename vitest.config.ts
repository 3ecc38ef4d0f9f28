import { defineConfig } from 'vitest/config';
import { resolve } from 'node:path';

// Unit tests: pure logic, run in node (jsdom-free), beside the code as *.test.ts(x).
export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  resolve: { alias: { '@wasm': resolve(import.meta.dirname, 'build/wasm'), '@zip': resolve(import.meta.dirname, 'node_modules/fflate/lib/browser.cjs') } },
  test: {
    include: ['{app,map,packs,search,layers,userdata,panels,assets}/**/*.test.{ts,tsx}'],
    // Browser tests (*.e2e.test.ts) run under vitest.e2e.config.ts only.
    exclude: ['**/node_modules/**', '**/*.e2e.test.ts'],
    environment: 'node',
    passWithNoTests: true,
  },
});
