// Helpers of the user layers' unit tests: a layer record, a promise settled
// by the test, and an in-memory store whose load and writes complete when the
// test says so.
import type { UnreadableUserLayer, UserLayer } from '../userLayer';
import type { UserLayerStore } from '../layerStore';

export function layer(id: string, extra: Partial<UserLayer> = {}): UserLayer {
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

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(v: T): void;
  reject(e: unknown): void;
}
export function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

/** An in-memory store whose load and writes complete when the test says so. */
export class ControlledStore implements UserLayerStore {
  stored: UserLayer[];
  loadGate = deferred<void>();
  loadFails = false;
  /** Each write as "put id" or "delete id,id", with the gate that ends it. */
  writes: { op: string; gate: Deferred<void> }[] = [];
  constructor(stored: UserLayer[]) {
    this.stored = stored;
  }
  /** Records the load finds but cannot read. */
  unreadable: UnreadableUserLayer[] = [];
  async load(_onRecords?: unknown, onUnreadable?: (records: readonly UnreadableUserLayer[]) => void) {
    await this.loadGate.promise;
    if (this.loadFails) throw new Error('read failed');
    if (this.unreadable.length > 0) onUnreadable?.(this.unreadable);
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

export const tick = () => new Promise((ok) => setTimeout(ok, 0));
export const ids = (list: readonly UserLayer[]) => list.map((l) => l.id);
export const ops = (store: ControlledStore) => store.writes.map((w) => w.op);
