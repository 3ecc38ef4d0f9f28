import { describe, expect, it, vi } from 'vitest';
import { signal } from '@preact/signals';
import type { AppState } from '../app/state';
import {
  USER_LAYER_PALETTE,
  createUserLayerList,
  layerFromRecord,
  newUserLayerColor,
  newUserLayerId,
  pickUserLayerColor,
  startUserLayers,
  storedRecord,
  syncUserOverlays,
  userOverlaySpec,
  userLayerBounds,
  userLayerCount,
  type OverlayLayer,
  type UserLayer,
  type StoredUserLayer,
  type UserLayerStore,
} from './store';
import type { OverlaySpec } from '../map/types';
import type { FeatureCollection } from './geojson';
import { BODY_SLICE_FEATURES, encodeBody } from './layerBody';
import { LayerFeatureIndex, inPageLayerFeatures } from './layerFeatures';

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
  stored: UserLayer[];
  loadGate = deferred<void>();
  loadFails = false;
  /** Each write as "put id" or "delete id,id", with the gate that ends it. */
  writes: { op: string; gate: Deferred<void> }[] = [];
  constructor(stored: UserLayer[]) {
    this.stored = stored;
  }
  async load() {
    await this.loadGate.promise;
    if (this.loadFails) throw new Error('read failed');
    return [...this.stored];
  }
  put(layer: UserLayer) {
    const gate = deferred<void>();
    this.writes.push({ op: 'put ' + layer.id, gate });
    return gate.promise.then(() => {
      const at = this.stored.findIndex((l) => l.id === layer.id);
      if (at >= 0) this.stored[at] = layer;
      else this.stored.push(layer);
    });
  }
  delete(ids: readonly string[]) {
    const gate = deferred<void>();
    this.writes.push({ op: 'delete ' + ids.join(','), gate });
    return gate.promise.then(() => {
      this.stored = this.stored.filter((l) => !ids.includes(l.id));
    });
  }
}

const tick = () => new Promise((ok) => setTimeout(ok, 0));
const ids = (list: readonly UserLayer[]) => list.map((l) => l.id);
const ops = (store: ControlledStore) => store.writes.map((w) => w.op);

describe('user layer list', () => {
  it('a change before the initial load keeps the stored layers and writes only after the load', async () => {
    const store = new ControlledStore([layer('a'), layer('b')]);
    const state = createUserLayerList(store, () => {});
    void state.loadUserLayers();
    const added = state.addUserLayer(layer('c'));
    // Shown at once, but nothing is written before the stored list is known.
    expect(ids(state.userLayers.value)).toEqual(['c']);
    await tick();
    expect(store.writes).toHaveLength(0);
    expect(state.userLayersLoaded.value).toBe(false);
    store.loadGate.resolve();
    await tick();
    expect(ids(state.userLayers.value)).toEqual(['a', 'b', 'c']);
    expect(state.userLayersLoaded.value).toBe(true);
    expect(ops(store)).toEqual(['put c']);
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
    store.writes[0].gate.resolve();
    await tick();
    store.writes[1].gate.resolve();
    await Promise.all([add, remove]);
    expect(ops(store)).toEqual(['put x', 'delete x']);
    expect(ids(store.stored)).toEqual(['a']);
  });

  it('changes in a row each write only their own layer, one after another in order', async () => {
    const store = new ControlledStore([]);
    store.loadGate.resolve();
    const state = createUserLayerList(store, () => {});
    await state.loadUserLayers();
    const done = [state.addUserLayer(layer('a')), state.addUserLayer(layer('b'))];
    await tick();
    // The second write waits for the first.
    expect(ops(store)).toEqual(['put a']);
    done.push(state.updateUserLayer('a', { title: 'Mới', id: 'zzz' } as Partial<UserLayer>));
    done.push(state.removeUserLayers(['b', 'nope']));
    for (let i = 0; i < 4; i++) {
      await tick();
      store.writes[i].gate.resolve();
    }
    await Promise.all(done);
    expect(ops(store)).toEqual(['put a', 'put b', 'put a', 'delete b,nope']);
    expect(state.userLayers.value.map((l) => [l.id, l.title])).toEqual([['a', 'Mới']]);
    expect(store.stored.map((l) => l.title)).toEqual(['Mới']);
  });

  it('a failed write warns and keeps the change in the list, and the stored layers as they were', async () => {
    const store = new ControlledStore([layer('a')]);
    store.loadGate.resolve();
    let warnings = 0;
    const state = createUserLayerList(store, () => warnings++);
    await state.loadUserLayers();
    const added = state.addUserLayer(layer('b'));
    await tick();
    store.writes[0].gate.reject(new DOMException('Không còn chỗ', 'QuotaExceededError'));
    await added;
    expect(warnings).toBe(1);
    expect(ids(state.userLayers.value)).toEqual(['a', 'b']);
    expect(ids(store.stored)).toEqual(['a']);
    // The next write is still made.
    const removed = state.removeUserLayer('a');
    await tick();
    store.writes[1].gate.resolve();
    await removed;
    expect(warnings).toBe(1);
    expect(ids(store.stored)).toEqual([]);
  });

  it('a failed load starts empty', async () => {
    const store = new ControlledStore([layer('lost')]);
    store.loadFails = true;
    store.loadGate.resolve();
    const state = createUserLayerList(store, () => {});
    await state.loadUserLayers();
    expect(state.userLayers.value).toEqual([]);
    expect(state.userLayersLoaded.value).toBe(true);
  });

  it('the load runs once however often it is asked for', async () => {
    let loads = 0;
    const store: UserLayerStore = { load: async () => (loads++, []), put: async () => {}, delete: async () => {} };
    const state = createUserLayerList(store, () => {});
    await Promise.all([state.loadUserLayers(), state.loadUserLayers(), state.addUserLayer(layer('a'))]);
    expect(loads).toBe(1);
  });

  it('importing builds the layer from the declaration and the stored form, shows it and writes it', async () => {
    const store = new ControlledStore([layer('a'), layer('b')]);
    store.loadGate.resolve();
    const shown: string[] = [];
    const state = createUserLayerList(store, () => {}, (id) => shown.push(id));
    await state.loadUserLayers();
    const data: FeatureCollection = {
      type: 'FeatureCollection',
      features: Array.from({ length: BODY_SLICE_FEATURES + 3 }, (_, i) => ({
        type: 'Feature' as const,
        id: i,
        properties: { ten: 'Lô ' + i },
        geometry: { type: 'Point' as const, coordinates: [105.8, 21] },
      })),
    };
    const body = encodeBody(data);
    const cases: [target: string | null, color: string][] = [
      [null, USER_LAYER_PALETTE[2]],
      ['qh-phan-khu', '#b07cf0'],
    ];
    for (const [n, [target, color]] of cases.entries()) {
      const before = Date.now();
      const pending = state.importUserLayer({
        fileName: 'lo.geojson',
        body,
        title: '  Lô A1 ',
        targetLayerId: target,
        legalStatus: 'approved',
        documentNumber: ' 1045/QĐ-UBND ',
        sourceNote: ' Sở QH-KT ',
      });
      await vi.waitFor(() => expect(store.writes).toHaveLength(n + 1));
      store.writes[n].gate.resolve();
      const made = await pending;
      expect(made).toMatchObject({
        title: 'Lô A1',
        fileName: 'lo.geojson',
        targetLayerId: target,
        legalStatus: 'approved',
        documentNumber: '1045/QĐ-UBND',
        sourceNote: 'Sở QH-KT',
        color,
        body,
      });
      expect(parseInt(made.id, 36)).toBeGreaterThanOrEqual(before);
      expect(Date.parse(made.importedAt)).toBe(parseInt(made.id, 36));
      // Listed at once, counted from the stored form; its features stay off the page.
      expect(userLayerCount(made)).toBe(data.features.length);
      expect(state.userLayers.value.find((l) => l.id === made.id)?.data).toBeUndefined();
      expect(shown.at(-1)).toBe('user-' + made.id);
      expect(ops(store).at(-1)).toBe('put ' + made.id);
      await new Promise((ok) => setTimeout(ok, 2));
    }
  });

  it('an imported layer takes the features its file read validated, not its stored text', async () => {
    const store = new ControlledStore([]);
    store.loadGate.resolve();
    const held = new LayerFeatureIndex();
    const state = createUserLayerList(store, () => {}, undefined, inPageLayerFeatures(held));
    await state.loadUserLayers();
    const file = JSON.stringify({
      type: 'FeatureCollection',
      features: [{ type: 'Feature', properties: { ten: 'Lô A' }, geometry: { type: 'Polygon', coordinates: [[[105.8, 21], [105.81, 21], [105.81, 21.01], [105.8, 21]]] } }],
    });
    const { body, read } = await state.readUserLayerFile(new Blob([file]));
    const stored = await body;
    const pending = state.importUserLayer({
      fileName: 'lo.geojson',
      // A stored text the holder could not read: what it answers came from the read.
      body: { ...stored, blob: new Blob(['{"type":"FeatureCollection","features":[]}']) },
      title: 'Lô',
      targetLayerId: null,
      legalStatus: 'approved',
      documentNumber: '1',
      sourceNote: 'Sở QH-KT',
      read,
    });
    await vi.waitFor(() => expect(store.writes).toHaveLength(1));
    store.writes[0].gate.resolve();
    const made = await pending;
    const hits = await state.userLayerHits([105.808, 21.002]);
    expect(hits.map((h) => [h.layer.id, h.feature.properties.ten])).toEqual([[made.id, 'Lô A']]);
  });

  it('lists stored layers at once, keeps changes made meanwhile, and drops a damaged one once asked', async () => {
    const features = (n: number) =>
      Array.from({ length: n }, (_, i) => ({
        type: 'Feature' as const,
        id: i,
        properties: { ten: 'Lô ' + i },
        geometry: { type: 'Point' as const, coordinates: [105.8 + i / 1000, 21] },
      }));
    const bodyA = encodeBody({ type: 'FeatureCollection', features: features(BODY_SLICE_FEATURES + 2) });
    const good = encodeBody({ type: 'FeatureCollection', features: features(4) });
    const damaged = { ...good, count: 5 };
    const listed = (id: string, body: typeof good, extra: Partial<UserLayer> = {}) => {
      const { data: _data, ...rest } = layer(id, { body, ...extra });
      return rest as UserLayer;
    };
    const store = new ControlledStore([
      listed('a', bodyA, { bbox: [105.8, 21, 106.8, 21] }),
      listed('b', damaged),
      layer('c'),
    ]);
    store.loadGate.resolve();
    const state = createUserLayerList(store, () => {});
    await state.loadUserLayers();
    // The list is there, counted from the stored forms, without features on the page.
    expect(ids(state.userLayers.value)).toEqual(['a', 'b', 'c']);
    expect(state.userLayers.value.map(userLayerCount)).toEqual([BODY_SLICE_FEATURES + 2, 5, 0]);
    expect(state.userLayers.value[0].data).toBeUndefined();
    expect(userLayerBounds(state.userLayers.value[0])).toEqual([105.8, 21, 106.8, 21]);
    const renamed = state.updateUserLayer('a', { title: 'Mới' });
    // The stored texts are read with the first question; the damaged one then leaves the list.
    expect(await state.userLayerHits([105.8, 21])).toEqual([]);
    await vi.waitFor(() => expect(ids(state.userLayers.value)).toEqual(['a', 'c']));
    expect(state.userLayers.value[0].data).toBeUndefined();
    expect(state.userLayers.value[0]).toMatchObject({ title: 'Mới', body: bodyA });
    // The damaged layer is only left out of the list: nothing is written for it.
    store.writes[0].gate.resolve();
    await renamed;
    expect(ops(store)).toEqual(['put a']);
    expect(ids(store.stored)).toEqual(['a', 'b', 'c']);
  });

  it('answers clicks from the stored layers, after a reload too, and forgets deleted layers', async () => {
    const sq = (x: number, y: number, size: number, hole = false) => ({
      type: 'Polygon' as const,
      coordinates: [
        [[x, y], [x + size, y], [x + size, y + size], [x, y + size], [x, y]],
        ...(hole ? [[[x + size / 4, y + size / 4], [x + size / 2, y + size / 4], [x + size / 2, y + size / 2], [x + size / 4, y + size / 2], [x + size / 4, y + size / 4]]] : []),
      ],
    });
    const collection = (...geometries: unknown[]): FeatureCollection => ({
      type: 'FeatureCollection',
      features: geometries.map((geometry, i) => ({ type: 'Feature' as const, id: i, properties: { ten: 'Lô ' + i }, geometry: geometry as never })),
    });
    const bodyA = encodeBody(collection(sq(0, 0, 4, true), { type: 'LineString', coordinates: [[0, 0], [4, 4]] }));
    const bodyB = encodeBody(collection({ type: 'Point', coordinates: [1, 1] }, sq(0, 0, 2)));
    const stored = (id: string, body: typeof bodyA) => {
      const { data: _data, ...rest } = layer(id, { body });
      return rest as UserLayer;
    };
    const store = new ControlledStore([stored('a', bodyA), stored('b', bodyB)]);
    store.loadGate.resolve();
    const hitsOf = async (state: ReturnType<typeof createUserLayerList>, at: [number, number]) =>
      (await state.userLayerHits(at)).map((h) => `${h.layer.id}:${String(h.feature.id)}`);
    const cases: [what: string, at: [number, number], hits: string[]][] = [
      ['polygons of both layers, in list order', [0.5, 0.5], ['a:0', 'b:1']],
      ['in the hole of one, inside the other', [1.5, 1.2], ['b:1']],
      ['inside one only', [3, 3], ['a:0']],
      ['outside every polygon (lines and points are never listed)', [5, 5], []],
    ];
    // The first run, then a reload: a new list over the same records, whose features the holder reads again.
    for (const run of ['first', 'reload']) {
      const held = new LayerFeatureIndex();
      const state = createUserLayerList(store, () => {}, undefined, inPageLayerFeatures(held));
      await state.loadUserLayers();
      for (const [what, at, hits] of cases) expect(await hitsOf(state, at), `${run}: ${what}`).toEqual(hits);
      if (run === 'first') {
        // Each hit is the layer as listed, with the feature's properties.
        const [hit] = await state.userLayerHits([3, 3]);
        expect(hit.layer).toBe(state.userLayers.value[0]);
        expect(hit.feature.properties).toEqual({ ten: 'Lô 0' });
      } else {
        const deleted = state.removeUserLayer('b');
        expect(await hitsOf(state, [0.5, 0.5])).toEqual(['a:0']);
        expect([held.has('a'), held.has('b')]).toEqual([true, false]);
        await vi.waitFor(() => expect(store.writes).toHaveLength(1));
        store.writes[0].gate.resolve();
        await deleted;
      }
    }
  });

  it('new features given to a layer replace its stored form and its bounds', async () => {
    const store = new ControlledStore([layer('a', { bbox: [105, 20, 105.1, 20.1], body: encodeBody({ type: 'FeatureCollection', features: [] }) })]);
    store.loadGate.resolve();
    const state = createUserLayerList(store, () => {});
    await state.loadUserLayers();
    const data: FeatureCollection = {
      type: 'FeatureCollection',
      features: [{ type: 'Feature', id: 0, properties: {}, geometry: { type: 'Point', coordinates: [105.8, 21.02] } }],
    };
    const done = state.updateUserLayer('a', { data });
    await vi.waitFor(() => expect(store.writes).toHaveLength(1));
    store.writes[0].gate.resolve();
    await done;
    const [written] = store.stored;
    expect(written.body).toBeUndefined();
    expect(userLayerBounds(written)).toEqual([105.8, 21.02, 105.8, 21.02]);
    expect(userLayerCount(written)).toBe(1);
  });

  it('the import target is taken once', () => {
    const state = createUserLayerList(new ControlledStore([]), () => {});
    expect(state.takeImportTarget()).toBe('');
    state.setImportTarget('qh-chung');
    expect(state.importTarget.value).toBe('qh-chung');
    expect(state.takeImportTarget()).toBe('qh-chung');
    expect(state.takeImportTarget()).toBe('');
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
      // Clicks find user layers' features through their own index, never through the map.
      { id: 'user-a', color: '#2bb3a3', data: a.data, visible: true, opacity: 1, dashed: true, clickHits: false },
      { id: 'user-b', color: '#f0782c', data: b.data, visible: false, opacity: 0.4, dashed: false, clickHits: false },
    ]);
    calls.length = 0;
    syncUserOverlays(target, [b], {}, drawn);
    expect(calls).toEqual(['set user-b', 'remove user-a']);
    calls.length = 0;
    syncUserOverlays(target, [b], {}, drawn);
    expect(calls).toEqual(['set user-b']);
  });

  it('gives the map the geometries-only copy of a stored form, the whole text of an older one, else the features', () => {
    const data: FeatureCollection = { type: 'FeatureCollection', features: [] };
    const body = encodeBody(data);
    const { drawing, ...older } = body;
    const cases: [string, OverlayLayer, unknown][] = [
      ['stored form', { ...layer('a'), data: undefined, body }, drawing],
      ['stored before the copy was kept', { ...layer('a'), data: undefined, body: older }, older.blob],
      ['features only', { ...layer('a'), data }, data],
    ];
    for (const [name, l, expected] of cases) expect(userOverlaySpec(l, {}).data, name).toBe(expected);
  });
});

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

describe('stored records', () => {
  it('keep the declaration, the grid a layer was converted from, and the features', async () => {
    for (const original of [layer('a'), layer('b', { sourceGrid: 'vn2000-tm3-10500', sourceNote: 'Sở · Chuyển từ VN-2000 / TM-3 105°00′' })]) {
      const back = await layerFromRecord(storedRecord(original, 3));
      const { body: _body, ...rest } = back;
      expect(rest).toEqual(original);
      expect('sourceGrid' in back).toBe(original.sourceGrid !== undefined);
    }
  });
});
