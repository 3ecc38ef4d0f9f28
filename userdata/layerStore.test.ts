// The object database of the user layers, over an in-memory IndexedDB: what a
// write keeps when the platform cuts it short or refuses it, and what a load
// tells of records it cannot use.
import { describe, expect, it } from 'vitest';
import { IDBFactory, IDBObjectStore } from 'fake-indexeddb';
import { failureKind } from '../app/failure';
import { LAYER_STORE, createIndexedDbStore } from './layerStore';
import { roomNeeded } from '../app/desktop';
import { encodeBody, type LayerBody } from './layerBody';
import type { StoredUserLayer, UnreadableUserLayer, UserLayer } from './userLayer';
import { layer } from './testing/layers';

const collection = (name: string, n: number) => ({
  type: 'FeatureCollection' as const,
  features: Array.from({ length: n }, (_, i) => ({
    type: 'Feature' as const,
    id: i,
    properties: { ten: `${name} ${i}` },
    geometry: { type: 'Polygon' as const, coordinates: [[[105.8, 21], [105.81, 21], [105.81, 21.01], [105.8, 21]]] },
  })),
});

/** A layer with a stored form of `n` features named after it. */
function withBody(id: string, n: number, extra: Partial<UserLayer> = {}): UserLayer {
  const { data: _data, ...rest } = layer(id, { body: encodeBody(collection('Lô ' + id, n)), ...extra });
  return rest as UserLayer;
}

type Fault = (record: StoredUserLayer) => StoredUserLayer;

/**
 * Makes the next put of a layer record store what `fault` makes of it, as a
 * platform that commits a blob cut short would (one put only: putting the old
 * record back is not touched).
 */
function faultNextPut(fault: Fault): void {
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
    if (this.name !== LAYER_STORE) return put.call(this, value, key);
    IDBObjectStore.prototype.put = put;
    return put.call(this, fault(value as StoredUserLayer), key);
  } as typeof put;
}

const cutShort = (blob: Blob) => blob.slice(0, Math.floor(blob.size / 2));
const sameSizeOtherBytes = async (blob: Blob) => new Blob([(await blob.text()).replace(/Lô/g, 'Lơ')]);

async function texts(list: readonly UserLayer[]): Promise<string[]> {
  return Promise.all(list.map((l) => l.body!.blob.text()));
}

describe('user layer database', () => {
  it('reads every write back: a copy cut short or changed fails with its kind and keeps what was there', async () => {
    const other = await sameSizeOtherBytes(withBody('b', 40).body!.blob);
    const cases: [string, () => void, string][] = [
      ['text cut short', () => faultNextPut((r) => ({ ...r, body: { ...r.body, blob: cutShort(r.body.blob) } })), 'storage-full'],
      ['map copy cut short', () => faultNextPut((r) => ({ ...r, body: { ...r.body, drawing: cutShort(r.body.drawing!) } })), 'storage-full'],
      ['text of the same size changed', () => faultNextPut((r) => ({ ...r, body: { ...r.body, blob: other } })), 'storage'],
      ['record without its stored form', () => faultNextPut((r) => ({ ...r, body: undefined as unknown as LayerBody })), 'storage-full'],
    ];
    for (const [name, fault, kind] of cases) {
      const store = createIndexedDbStore(new IDBFactory());
      const a = withBody('a', 3);
      await store.put(a);
      const before = await texts(await store.load());
      // A new layer: nothing of it is kept.
      fault();
      const failed = await store.put(withBody('b', 40)).then(() => null, (e: unknown) => e);
      expect(failureKind(failed), name).toBe(kind);
      const after = await store.load();
      expect(after.map((l) => l.id), name).toEqual(['a']);
      expect(await texts(after), name).toEqual(before);
      // A layer written again: its old record is put back as it was.
      fault();
      const renamed = await store.put({ ...a, title: 'Mới', body: withBody('a', 40).body }).then(() => null, (e: unknown) => e);
      expect(failureKind(renamed), name).toBe(kind);
      const again = await store.load();
      expect(again.map((l) => [l.id, l.title]), name).toEqual([['a', 'Lớp a']]);
      expect(await texts(again), name).toEqual(before);
    }
  });

  it('does not begin a write the platform says has no room, and takes one that fits', async () => {
    const a = withBody('a', 2);
    const b = withBody('b', 400);
    const bBytes = b.body!.blob.size + b.body!.drawing!.size;
    let free = roomNeeded(bBytes) - 1;
    const store = createIndexedDbStore(new IDBFactory(), async () => free);
    await store.put(a);
    const refused = await store.put(b).then(() => null, (e: unknown) => e);
    expect(failureKind(refused)).toBe('storage-full');
    expect((await store.load()).map((l) => l.id)).toEqual(['a']);
    free += 1;
    await store.put(b);
    expect((await store.load()).map((l) => l.id)).toEqual(['a', 'b']);
  });

  it('keeps the digest of what was written with each record, and a sound write with it', async () => {
    const store = createIndexedDbStore(new IDBFactory());
    await store.put(withBody('a', 2));
    await store.put(withBody('b', 5));
    const [a, b] = await store.load();
    expect([a.id, b.id]).toEqual(['a', 'b']);
    expect(b.digest).toMatchObject({ bytes: b.body!.blob.size, drawingBytes: b.body!.drawing!.size });
    expect(b.digest!.sha256).toMatch(/^[0-9a-f]{64}$/);
    expect(JSON.parse(await b.body!.blob.text()).features).toHaveLength(5);
  });

  it('deletes at start a new layer whose write a past run left under way, and keeps one written again', async () => {
    const factory = new IDBFactory();
    const store = createIndexedDbStore(factory);
    await store.put(withBody('a', 1));
    // The run ends while b is written: its record committed, its check never made.
    const put = IDBObjectStore.prototype.put;
    let stop = false;
    IDBObjectStore.prototype.put = function (this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
      // The marker is cleared with a put of what is left, or a delete; hold that one back.
      if (this.name !== LAYER_STORE && stop) return this.get('none') as unknown as IDBRequest<IDBValidKey>;
      if (this.name === LAYER_STORE) stop = true;
      return put.call(this, value, key);
    } as typeof put;
    const del = IDBObjectStore.prototype.delete;
    IDBObjectStore.prototype.delete = function (this: IDBObjectStore, key: IDBValidKey | IDBKeyRange) {
      if (this.name !== LAYER_STORE && stop) return this.get('none') as unknown as IDBRequest<undefined>;
      return del.call(this, key);
    } as typeof del;
    try {
      await store.put(withBody('b', 3));
    } finally {
      IDBObjectStore.prototype.put = put;
      IDBObjectStore.prototype.delete = del;
    }
    const restarted = createIndexedDbStore(factory);
    expect((await restarted.load()).map((l) => l.id)).toEqual(['a']);
    // The marker went with it: the same layer written again is kept.
    await restarted.put(withBody('b', 3));
    expect((await createIndexedDbStore(factory).load()).map((l) => l.id)).toEqual(['a', 'b']);
  });

  it('tells the records it cannot use, by their names where they still have them, and lists the others in order', async () => {
    const factory = new IDBFactory();
    const store = createIndexedDbStore(factory);
    for (const id of ['a', 'b', 'c']) await store.put(withBody(id, 1));
    // Damage two records on disk: one loses its stored form, one keeps only its key.
    const db = await new Promise<IDBDatabase>((ok) => {
      const r = factory.open('ordavia');
      r.onsuccess = () => ok(r.result);
    });
    await new Promise<void>((ok) => {
      const tx = db.transaction(LAYER_STORE, 'readwrite');
      tx.objectStore(LAYER_STORE).put({ id: 'b', title: 'Lô B', fileName: 'b.geojson', position: 1, body: '{"type":"Feat' });
      tx.objectStore(LAYER_STORE).put({ id: 'd', position: 'x' });
      tx.oncomplete = () => ok();
    });
    db.close();
    const told: UnreadableUserLayer[] = [];
    const layers = await createIndexedDbStore(factory).load(undefined, (records) => told.push(...records));
    expect(layers.map((l) => l.id)).toEqual(['a', 'c']);
    expect(told).toEqual([
      { id: 'b', title: 'Lô B', fileName: 'b.geojson' },
      { id: 'd', title: '', fileName: '' },
    ]);
  });
});
