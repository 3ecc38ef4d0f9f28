import { describe, expect, it } from 'vitest';
import { syncUserOverlays, userOverlaySpec, type OverlayLayer } from './userOverlays';
import type { OverlaySpec } from '../map/types';
import type { FeatureCollection } from './geojson';
import { encodeBody } from './layerBody';
import { layer } from './testing/layers';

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
