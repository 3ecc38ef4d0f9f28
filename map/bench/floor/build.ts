// Builds the floor page (map/bench/floor) for the benchmarks: a bare web page
// with the application's renderer, served from `outDir` with the files of
// `publicDir` beside it.
import { resolve } from 'node:path';
import { build } from 'vite';

export async function buildFloorPage(outDir: string, publicDir: string): Promise<string> {
  await build({
    configFile: false,
    root: resolve(import.meta.dirname),
    base: '/',
    publicDir,
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true, target: 'es2022', assetsInlineLimit: 0, chunkSizeWarningLimit: 4000 },
  });
  return outDir;
}
