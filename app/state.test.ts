// The composed state: each model is given the operations of the others it
// uses, so what one subsystem does shows where the user sees it.
import { describe, expect, it } from 'vitest';
import { createAppState } from './state';
import type { Pack } from '../packs/store';
import { msgNoPackStorage } from '../packs/store';
import { userLayerStoreTexts } from './failure';
import type { UserLayer } from '../userdata/userLayer';

const PACK: Pack = {
  id: 'reference',
  title: 'Lớp hiện trạng tham khảo',
  description: '',
  version: '1',
  builtAt: '2026-10-28',
  license: '',
  files: [{ path: 'data/ref/x.geojson', bytes: 10, sha256: '' }],
};

const LAYER: UserLayer = {
  id: 'a',
  title: 'A',
  fileName: 'a.geojson',
  targetLayerId: null,
  legalStatus: 'unverified',
  documentNumber: '',
  sourceNote: '',
  color: '#f0782c',
  importedAt: '2026-01-01T00:00:00.000Z',
  data: { type: 'FeatureCollection', features: [] },
};

const until = async (check: () => boolean) => {
  for (let i = 0; i < 200 && !check(); i++) await new Promise((ok) => setTimeout(ok, 5));
  return check();
};

describe('the composed state', () => {
  it.each([
    [
      'a user layer that cannot be stored is told through the core toasts',
      (app: ReturnType<typeof createAppState>) => void app.addUserLayer(LAYER),
      { text: userLayerStoreTexts('A').unknown, kind: 'error' },
    ],
    [
      'a pack download that fails is told through the core toasts, and its progress goes',
      (app: ReturnType<typeof createAppState>) => void app.downloadPack(PACK),
      { text: msgNoPackStorage(PACK.title), kind: 'error' },
    ],
  ])('%s', async (_name, act, toast) => {
    // No object database and no cache here: every store refuses.
    const app = createAppState({ storage: null, window: null });
    act(app);
    expect(await until(() => app.toasts.value.length > 0)).toBe(true);
    expect(app.toasts.value).toMatchObject([toast]);
    expect(await until(() => Object.keys(app.packProgress.value).length === 0)).toBe(true);
  });
});
