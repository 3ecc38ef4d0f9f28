// Packs for the unit tests: files `<id>/<n>.bin` of the given sizes.
import type { Pack } from '../manifest';

export const testPack = (id: string, version: string, sizes: number[]): Pack => ({
  id,
  title: id,
  description: '',
  version,
  builtAt: '2026-10-28',
  license: '',
  files: sizes.map((bytes, i) => ({ path: `${id}/${i}.bin`, bytes })),
});
