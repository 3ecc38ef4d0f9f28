import { describe, expect, it } from 'vitest';
import { signal } from '@preact/signals';
import type { AppState } from '../app/state';
import {
  USER_LAYER_PALETTE,
  createUserLayerList,
  newUserLayerColor,
  newUserLayerId,
  pickUserLayerColor,
  startUserLayers,
  syncUserOverlays,
  type UserLayer,
  type UserLayerStore,
} from './store';
import type { OverlaySpec } from '../map/types';

function layer(id: string, extra: Partial<UserLayer> = {}): UserLayer {
  return {
    id,
    title: 'Lớp ' + id,
    fileName: id + '.geojson',
    targetLayerId: null,
    legalStatus: 'draft',
    documentNumber: '',
    sourceNote: 'Sở QH-KT, 01/2026',
    color: '#f0782c',
    importedAt: '2026-01-02T03:04:05.678Z',
    data: { type: 'FeatureCollection', features: [] },
    ...extra,
  };
}

interface Deferred<T> {
  promise: Promise<T>;
  resolve(v: T): void;
  reject(e: unknown): void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

/** An in-memory store whose load and writes complete when the test says so. */
class ControlledStore implements UserLayerStore {
  stored: readonly UserLayer[];
  loadGate = deferred<void>();
  loadFails = false;
  writes: { list: string[]; gate: Deferred<void> }[] = [];
  constructor(stored: UserLayer[]) {
    this.stored = stored;
  }
  async load() {
    await this.loadGate.promise;
    if (this.loadFails) throw new Error('read failed');
    return [...this.stored];
  }
  save(list: readonly UserLayer[]) {
    const gate = deferred<void>();
    this.writes.push({ list: list.map((l) => l.id), gate });
    return gate.promise.then(() => {
      this.stored = [...list];
    });
  }
}

const tick = () => new Promise((ok) => setTimeout(ok, 0));
const ids = (list: readonly UserLayer[]) => list.map((l) => l.id);

describe('user layer list', () => {
  it('a change before the initial load keeps the stored layers and writes only after the load', async () => {
    const store = new ControlledStore([layer('a'), layer('b')]);
    const state = createUserLayerList(store, () => {});
    void state.loadUserLayers();
    const added = state.addUserLayer(layer('c'));
    // Shown at once, but nothing is written over the stored list yet.
    expect(ids(state.userLayers.value)).toEqual(['c']);
    await tick();
    expect(store.writes).toHaveLength(0);
    store.loadGate.resolve();
    await tick();
    expect(ids(state.userLayers.value)).toEqual(['a', 'b', 'c']);
    expect(store.writes.map((w) => w.list)).toEqual([['a', 'b', 'c']]);
    store.writes[0].gate.resolve();
    await added;
    expect(ids(store.stored)).toEqual(['a', 'b', 'c']);
  });

  it('a removal before the load applies to the stored list too', async () => {
    const store = new ControlledStore([layer('a')]);
    const state = createUserLayerList(store, () => {});
    const add = state.addUserLayer(layer('x'));
    const remove = state.removeUserLayer('x');
    store.loadGate.resolve();
    await tick();
    expect(ids(state.userLayers.value)).toEqual(['a']);
    for (const w of store.writes) w.gate.resolve();
    await Promise.all([add, remove]);
    // The second write found the same list and shared the first one.
    expect(store.writes.map((w) => w.list)).toEqual([['a']]);
  });

  it('changes in a row all take effect and are written one after another in order', async () => {
    const store = new ControlledStore([]);
    store.loadGate.resolve();
    const state = createUserLayerList(store, () => {});
    await state.loadUserLayers();
    const done = [state.addUserLayer(layer('a')), state.addUserLayer(layer('b'))];
    await tick();
    // The second write waits for the first.
    expect(store.writes.map((w) => w.list)).toEqual([['a', 'b']]);
    done.push(state.updateUserLayer('a', { title: 'Mới', id: 'zzz' } as Partial<UserLayer>));
    done.push(state.removeUserLayer('b'));
    store.writes[0].gate.resolve();
    await tick();
    expect(store.writes.map((w) => w.list)).toEqual([['a', 'b'], ['a']]);
    store.writes[1].gate.resolve();
    await Promise.all(done);
    expect(state.userLayers.value.map((l) => [l.id, l.title])).toEqual([['a', 'Mới']]);
    expect(store.stored.map((l) => l.title)).toEqual(['Mới']);
  });

  it('a failed write warns and keeps the change; a failed load starts empty', async () => {
    const store = new ControlledStore([layer('lost')]);
    store.loadFails = true;
    store.loadGate.resolve();
    let warnings = 0;
    const state = createUserLayerList(store, () => warnings++);
    await state.loadUserLayers();
    expect(state.userLayers.value).toEqual([]);
    const added = state.addUserLayer(layer('a'));
    await tick();
    store.writes[0].gate.reject(new Error('QuotaExceededError'));
    await added;
    expect(warnings).toBe(1);
    expect(ids(state.userLayers.value)).toEqual(['a']);
  });

  it('the load runs once however often it is asked for', async () => {
    let loads = 0;
    const store: UserLayerStore = { load: async () => (loads++, []), save: async () => {} };
    const state = createUserLayerList(store, () => {});
    await Promise.all([state.loadUserLayers(), state.loadUserLayers(), state.addUserLayer(layer('a'))]);
    expect(loads).toBe(1);
  });
});

describe('colour rule and ids', () => {
  it('takes the palette entry at the number of layers, modulo 7', () => {
    expect(USER_LAYER_PALETTE).toEqual(['#f0782c', '#2bb3a3', '#b07cf0', '#ef6fa6', '#5fbf6a', '#3fa7d6', '#d9b44a']);
    expect(pickUserLayerColor([])).toBe('#f0782c');
    expect(pickUserLayerColor(Array(6))).toBe('#d9b44a');
    // The eighth layer, seven existing.
    expect(newUserLayerColor(null, Array(7))).toBe('#f0782c');
  });

  it('a layer attached to a catalog layer takes its colour, an unknown target the palette', () => {
    expect(newUserLayerColor('qh-phan-khu', Array(4))).toBe('#b07cf0');
    expect(newUserLayerColor('khong-co', Array(4))).toBe('#5fbf6a');
  });

  it('ids are the creation time in base 36', () => {
    expect(newUserLayerId(Date.UTC(2026, 0, 2))).toBe(Date.UTC(2026, 0, 2).toString(36));
    expect(newUserLayerId(1700000000000)).toBe('loyw3v28');
  });
});

describe('user overlay synchronisation', () => {
  it('draws every layer, dashed when unverified, and removes the overlays of deleted layers', () => {
    const calls: string[] = [];
    const specs: OverlaySpec[] = [];
    const target = {
      setOverlay: (s: OverlaySpec) => {
        specs.push(s);
        calls.push('set ' + s.id);
      },
      removeOverlay: (id: string) => calls.push('remove ' + id),
    };
    const drawn = new Set<string>();
    const a = layer('a', { legalStatus: 'unverified', color: '#2bb3a3' });
    const b = layer('b', { legalStatus: 'approved', documentNumber: '1/QĐ' });
    syncUserOverlays(target, [a, b], { 'user-b': { visible: false, opacity: 0.4 } }, drawn);
    expect(specs).toEqual([
      { id: 'user-a', color: '#2bb3a3', data: a.data, visible: true, opacity: 1, dashed: true },
      { id: 'user-b', color: '#f0782c', data: b.data, visible: false, opacity: 0.4, dashed: false },
    ]);
    calls.length = 0;
    syncUserOverlays(target, [b], {}, drawn);
    expect(calls).toEqual(['set user-b', 'remove user-a']);
    calls.length = 0;
    syncUserOverlays(target, [b], {}, drawn);
    expect(calls).toEqual(['set user-b']);
  });
});

describe('start', () => {
  function fakeApp(drawn: string[]) {
    const state = createUserLayerList(
      { load: async () => [layer('a', { legalStatus: 'unverified' })], save: async () => {} },
      () => {},
    );
    const toasts: [string, string][] = [];
    const app = {
      ...state,
      map: signal<unknown>(null),
      layerState: signal({}),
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
