import { describe, expect, it } from 'vitest';
import { signal } from '@preact/signals';
import type { AppState } from '../app/state';
import { createUserLayerList } from './layerList';
import { startUserLayers } from './startUserLayers';
import type { OverlaySpec } from '../map/types';
import { encodeBody } from './layerBody';
import { inPageLayerFeatures } from './layerFeatures';
import type { StoredUserLayer, UserLayer } from './userLayer';
import { deferred, layer, tick } from './testing/layers';

describe('start', () => {
  function fakeApp(drawn: string[]) {
    const state = createUserLayerList(
      { load: async () => [layer('a', { legalStatus: 'unverified' })], put: async () => {}, delete: async () => {} },
      () => {},
    );
    const toasts: [string, string][] = [];
    const app = {
      ...state,
      map: signal<unknown>(null),
      layerState: signal({}),
      startupSettled: signal(false),
      notify: (text: string, kind = 'info') => toasts.push([text, kind]),
    };
    const map = {
      setOverlay: (s: OverlaySpec) => drawn.push('set ' + s.id),
      removeOverlay: (id: string) => drawn.push('remove ' + id),
    };
    return { app: app as unknown as AppState, map, toasts, raw: app };
  }

  it('loads the stored list and draws it once the map exists', async () => {
    const drawn: string[] = [];
    const { app, map, raw } = fakeApp(drawn);
    const stop = startUserLayers(app);
    await app.loadUserLayers();
    expect(drawn).toEqual([]);
    raw.map.value = map;
    expect(drawn).toEqual(['set user-a']);
    await app.removeUserLayer('a');
    expect(drawn).toEqual(['set user-a', 'remove user-a']);
    stop();
  });

  it('draws stored layers from their stored form while their features are still being rebuilt', async () => {
    const drawn: OverlaySpec[] = [];
    const body = encodeBody({ type: 'FeatureCollection', features: [] });
    const record = { ...layer('s'), position: 0, body } as unknown as StoredUserLayer;
    const rebuilt = deferred<UserLayer[]>();
    const state = createUserLayerList(
      {
        load: (onRecords) => (onRecords?.([record]), rebuilt.promise),
        put: async () => {},
        delete: async () => {},
      },
      () => {},
    );
    const app = { ...state, map: signal<unknown>(null), layerState: signal({}), startupSettled: signal(false), notify: () => {} };
    app.map.value = { setOverlay: (spec: OverlaySpec) => drawn.push(spec), removeOverlay: () => {} };
    const stop = startUserLayers(app as unknown as AppState);
    await tick();
    expect(state.userLayers.value).toEqual([]);
    expect(drawn.map((d) => [d.id, d.data])).toEqual([['user-s', body.drawing]]);
    rebuilt.resolve([{ ...layer('s'), body }]);
    await state.loadUserLayers();
    expect(state.loadingUserLayers.value).toEqual([]);
    // The same stored form: the map is not given new data.
    expect(drawn.at(-1)?.data).toBe(body.drawing);
    stop();
  });

  it('has the worker read the stored layers ahead only once start-up settled and the map has drawn them', async () => {
    /** A map whose overlays are drawn already or once the test says so. */
    function renderer(loaded: boolean) {
      const waiting = new Set<() => void>();
      return {
        onceOverlaysDrawn(fn: () => void) {
          if (loaded) {
            fn();
            return () => {};
          }
          waiting.add(fn);
          return () => waiting.delete(fn);
        },
        idle() {
          loaded = true;
          for (const fn of [...waiting]) fn();
          waiting.clear();
        },
      };
    }
    type Step = 'settle' | 'idle' | 'stop' | 'question';
    // Each case: the map's state at the start, the steps taken, and
    // whether the worker was given the stored layer before any question.
    const cases: [string, 'none' | 'busy' | 'loaded', Step[], boolean][] = [
      ['not before start-up settles', 'loaded', [], false],
      ['settled, overlays drawn already', 'loaded', ['settle'], true],
      ['settled, overlays still being drawn', 'busy', ['settle'], false],
      ['settled, then the overlays are drawn', 'busy', ['settle', 'idle'], true],
      ['settled, a map that cannot tell', 'none', ['settle'], true],
      ['stopped before the overlays are drawn', 'busy', ['settle', 'stop', 'idle'], false],
      ['a question first reads it once', 'busy', ['question', 'settle', 'idle'], true],
    ];
    for (const [name, start, steps, readAhead] of cases) {
      const body = encodeBody({ type: 'FeatureCollection', features: [] });
      const added: string[] = [];
      const holder = inPageLayerFeatures();
      const features = {
        ...holder,
        add: (id: string, source: Parameters<typeof holder.add>[1]) => (added.push(id), holder.add(id, source)),
      };
      const state = createUserLayerList(
        { load: async () => [{ ...layer('s'), data: undefined, body }], put: async () => {}, delete: async () => {} },
        () => {},
        undefined,
        features,
      );
      const r = renderer(start === 'loaded');
      const app = {
        ...state,
        map: signal<unknown>({
          setOverlay: () => {},
          removeOverlay: () => {},
          ...(start === 'none' ? {} : { onceOverlaysDrawn: r.onceOverlaysDrawn }),
        }),
        layerState: signal({}),
        startupSettled: signal(false),
        notify: () => {},
      };
      const stop = startUserLayers(app as unknown as AppState);
      await state.loadUserLayers();
      let asked = false;
      for (const step of steps) {
        if (step === 'settle') app.startupSettled.value = true;
        if (step === 'idle') r.idle();
        if (step === 'stop') stop();
        if (step === 'question') {
          asked = true;
          await state.userLayerHits([105.8, 21.02]);
        }
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
      expect(added, name).toEqual(readAhead || asked ? ['s'] : []);
      stop();
    }
  });

  it('inside the desktop host tells where downloads went', () => {
    const win = Object.assign(new EventTarget(), { __DESKTOP_BRIDGE__: {} });
    const g = globalThis as { window?: unknown };
    const before = g.window;
    g.window = win;
    try {
      const { app, toasts } = fakeApp([]);
      const stop = startUserLayers(app);
      win.dispatchEvent(new CustomEvent('ordavia-download', { detail: { fileName: 'a.geojson', path: '/home/an/Tải về/a.geojson' } }));
      win.dispatchEvent(new CustomEvent('ordavia-download-failed', { detail: { fileName: 'b.geojson', error: 'No space' } }));
      stop();
      win.dispatchEvent(new CustomEvent('ordavia-download', { detail: { fileName: 'c.geojson' } }));
      expect(toasts).toEqual([
        ['Đã lưu tệp vào /home/an/Tải về/a.geojson.', 'ok'],
        ['Không lưu được tệp b.geojson.', 'error'],
      ]);
    } finally {
      g.window = before;
    }
  });
});
