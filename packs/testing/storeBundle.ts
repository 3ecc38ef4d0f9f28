// For browser tests and benchmarks: the pack store and pack cache compiled into
// one classic script that defines the global `PackStore`, to be loaded into any
// page (an http(s) page gets the Cache Storage backend, any other scheme the
// IndexedDB one).
import { resolve } from 'node:path';
import { bundleModules } from '../../e2e/bundle';

export type PackStoreScript = typeof import('../store') & typeof import('../cache');

export function bundlePackStore(): Promise<string> {
  return bundleModules('PackStore', [resolve(import.meta.dirname, '../store.ts'), resolve(import.meta.dirname, '../cache.ts')]);
}
