import { describe, expect, it, vi } from 'vitest';
import { STORE_WRITE_FAILED, createUserLayerList } from './layerList';
import { ShownError, unreadableLayerText, userLayerStoreTexts } from '../app/failure';
import type { UserLayerStore } from './layerStore';
import { USER_LAYER_PALETTE, userLayerBounds, userLayerCount, type UserLayer } from './userLayer';
import type { FeatureCollection } from './geojson';
import { BODY_SLICE_FEATURES, encodeBody } from './layerBody';
import { LayerFeatureIndex, inPageLayerFeatures } from './layerFeatures';
import { bodyDigest } from './bodyDigest';
import { deleteAllUserLayers } from './deleteLayers';
import { ControlledStore, ids, layer, ops, tick } from './testing/layers';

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

  it('an addition that cannot be stored leaves the list as it was and says why; a failed removal warns and stays', async () => {
    const store = new ControlledStore([layer('a'), layer('c')]);
    store.loadGate.resolve();
    const toasts: [string, string][] = [];
    const state = createUserLayerList(store, (text, kind) => toasts.push([text, kind]));
    await state.loadUserLayers();
    const added = state.addUserLayer(layer('b'));
    await tick();
    // Shown at once, then taken back when the write is refused for lack of room.
    expect(ids(state.userLayers.value)).toEqual(['a', 'c', 'b']);
    store.writes[0].gate.reject(new DOMException('Không còn chỗ', 'QuotaExceededError'));
    await added;
    expect(toasts).toEqual([[userLayerStoreTexts('Lớp b').storageFull, 'error']]);
    expect(ids(state.userLayers.value)).toEqual(['a', 'c']);
    expect(ids(store.stored)).toEqual(['a', 'c']);
    // An import that cannot be stored rejects with the sentence, so that no success is told.
    const body = encodeBody({ type: 'FeatureCollection', features: [] });
    const imported = state.importUserLayer({
      fileName: 'x.geojson',
      body,
      title: ' Lô X ',
      targetLayerId: null,
      legalStatus: 'draft',
      documentNumber: '',
      sourceNote: 'Sở',
    });
    await tick();
    store.writes[1].gate.reject(new DOMException('closing', 'InvalidStateError'));
    await expect(imported).rejects.toEqual(new ShownError(userLayerStoreTexts('Lô X').storage));
    expect(ids(state.userLayers.value)).toEqual(['a', 'c']);
    // Removals and other changes keep the change for this run and warn.
    toasts.length = 0;
    const removed = state.removeUserLayer('a');
    await tick();
    store.writes[2].gate.reject(new DOMException('broken', 'UnknownError'));
    await removed;
    expect(toasts).toEqual([[STORE_WRITE_FAILED, 'warn']]);
    expect(ids(state.userLayers.value)).toEqual(['c']);
    // The next write is still made.
    const removedToo = state.removeUserLayer('c');
    await tick();
    store.writes[3].gate.resolve();
    await removedToo;
    expect(toasts).toHaveLength(1);
    expect(ids(store.stored)).toEqual(['a']);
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
    expect(state.unreadableUserLayers.value.map((u) => u.id)).toEqual(['b']);
    expect(state.userLayers.value[0].data).toBeUndefined();
    expect(state.userLayers.value[0]).toMatchObject({ title: 'Mới', body: bodyA });
    // The damaged layer is only left out of the list: nothing is written for it.
    store.writes[0].gate.resolve();
    await renamed;
    expect(ops(store)).toEqual(['put a']);
    expect(ids(store.stored)).toEqual(['a', 'b', 'c']);
  });

  it('a stored layer that is not what was written, or whose record cannot be read, is told and can be deleted', async () => {
    const written = encodeBody({ type: 'FeatureCollection', features: [{ type: 'Feature', id: 0, properties: { ten: 'Lô 1' }, geometry: null }] });
    const digest = await bodyDigest(written);
    const { data: _a, ...sound } = layer('a', { body: written, digest });
    // The same size, other bytes: what a damaged disk gives back.
    const text = await written.blob.text();
    const changedBlob = new Blob([text.replace('Lô 1', 'Lô 7')]);
    const { data: _b, ...changed } = layer('b', { body: { ...written, blob: changedBlob }, digest });
    const store = new ControlledStore([sound as UserLayer, changed as UserLayer]);
    store.unreadable = [{ id: 'c', title: '', fileName: 'c.geojson' }];
    store.loadGate.resolve();
    const toasts: [string, string][] = [];
    const state = createUserLayerList(store, (t, kind) => toasts.push([t, kind]));
    await state.loadUserLayers();
    // A record that cannot be read at all is told at once, by the name it still has.
    expect(toasts).toEqual([[unreadableLayerText('c.geojson'), 'error']]);
    expect(ids(state.userLayers.value)).toEqual(['a', 'b']);
    // The stored texts are compared with their digests when the worker is given them.
    state.readStoredLayers();
    await vi.waitFor(() => expect(ids(state.userLayers.value)).toEqual(['a']));
    expect(toasts[1]).toEqual([unreadableLayerText('Lớp b'), 'error']);
    expect(state.unreadableUserLayers.value).toEqual([
      { id: 'c', title: '', fileName: 'c.geojson' },
      { id: 'b', title: 'Lớp b', fileName: 'b.geojson' },
    ]);
    // Nothing is written for them until the user deletes one.
    expect(store.writes).toHaveLength(0);
    const removed = state.removeUnreadableUserLayer('b');
    await tick();
    expect(ops(store)).toEqual(['delete b']);
    store.writes[0].gate.resolve();
    await removed;
    expect(state.unreadableUserLayers.value.map((u) => u.id)).toEqual(['c']);
    expect(ids(store.stored)).toEqual(['a']);
    // Deleting all takes the unreadable records too.
    const all = deleteAllUserLayers({ ...state, notify: () => {} }, () => true);
    await tick();
    expect(ops(store)).toEqual(['delete b', 'delete a,c']);
    store.writes[1].gate.resolve();
    await all;
    expect(state.unreadableUserLayers.value).toEqual([]);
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
