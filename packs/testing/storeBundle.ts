// For browser tests and benchmarks: the pack store and pack cache compiled into
// one classic script that defines the global `PackStore`, to be loaded into any
// page (an http(s) page gets the Cache Storage backend, any other scheme the
// IndexedDB one).
import { resolve } from 'node:path';
import { build } from 'vite';

export type PackStoreScript = typeof import('../store') & typeof import('../cache');

export async function bundlePackStore(): Promise<string> {
  // Vite makes the library entry an absolute path; the plugin answers for it.
  const entry = 'pack-store-entry.js';
  const isEntry = (id: string) => id.endsWith(entry);
  const out = await build({
    configFile: false,
    logLevel: 'warn',
    plugins: [
      {
        name: 'pack-store-entry',
        resolveId: (id) => (isEntry(id) ? '\0' + entry : null),
        load: (id) =>
          isEntry(id)
            ? `export * from ${JSON.stringify(resolve(import.meta.dirname, '../store.ts'))};\n` +
              `export * from ${JSON.stringify(resolve(import.meta.dirname, '../cache.ts'))};`
            : null,
      },
    ],
    build: {
      write: false,
      minify: false,
      target: 'es2022',
      lib: { entry, formats: ['iife'], name: 'PackStore', fileName: 'store' },
    },
  });
  const outputs = (Array.isArray(out) ? out : [out]) as { output: { type: string; code?: string }[] }[];
  const chunk = outputs.flatMap((o) => o.output).find((o) => o.type === 'chunk');
  if (!chunk?.code) throw new Error('pack store bundle produced no code');
  return chunk.code;
}
