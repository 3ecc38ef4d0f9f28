import { describe, expect, it } from 'vitest';
import type { OverlaySpec } from '../map/types';
import { createRefCache, syncRefOverlays, type FetchFile } from './refData';

const WARDS = {
  type: 'FeatureCollection',
  name: 'wards',
  features: [
    {
      type: 'Feature',
      id: 7,
      properties: { name: 'Phường Phúc Lợi', kind: 'Phường' },
      geometry: { type: 'Polygon', coordinates: [[[105.9, 21.0], [105.95, 21.0], [105.95, 21.05], [105.9, 21.0]]] },
    },
  ],
};
const LANDMARKS = {
  type: 'FeatureCollection',
  features: [{ type: 'Feature', id: 'node/1', properties: { name: 'Văn Miếu' }, geometry: { type: 'Point', coordinates: [105.83, 21.03] } }],
};

/** A file server over a table of bodies; counts requests; answers can be switched. */
function files(table: Record<string, unknown>) {
  const requests: string[] = [];
  const fail = new Set<string>();
  const fetchFile: FetchFile = async (path) => {
    requests.push(path);
    await new Promise((r) => setTimeout(r, 1));
    if (fail.has(path) || !(path in table)) return new Response('missing', { status: 404 });
    const body = table[path];
    return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status: 200 });
  };
  return { fetchFile, requests, fail };
}

describe('ensureRefData', () => {
  it('shares one load between concurrent calls and keeps the result', async () => {
    const server = files({ '/data/ref/wards.geojson': WARDS });
    const cache = createRefCache(server.fetchFile);
    const a = cache.ensureRefData('dia-gioi-xa');
    const b = cache.ensureRefData('dia-gioi-xa');
    expect(cache.refStatus.value).toEqual({ 'dia-gioi-xa': 'loading' });
    const [ra, rb] = await Promise.all([a, b]);
    expect(ra).toBe(rb);
    expect(server.requests).toEqual(['/data/ref/wards.geojson']);
    expect(cache.refStatus.value).toEqual({ 'dia-gioi-xa': 'ready' });
    // Normalised: foreign members dropped, numeric id kept.
    expect(ra).toEqual({ type: 'FeatureCollection', features: [{ ...WARDS.features[0] }] });
    expect(cache.refData.value['dia-gioi-xa']).toBe(ra);
    expect(await cache.ensureRefData('dia-gioi-xa')).toBe(ra);
    expect(server.requests).toHaveLength(1);
  });

  it('yields nothing and records nothing for layers without a data file', async () => {
    const server = files({});
    const cache = createRefCache(server.fetchFile);
    expect(await cache.ensureRefData('qh-chung')).toBeNull();
    expect(await cache.ensureRefData('user-abc')).toBeNull();
    expect(cache.refStatus.value).toEqual({});
    expect(server.requests).toEqual([]);
  });

  it.each([
    ['a missing file', undefined],
    ['malformed JSON', '{"type": "FeatureCollection", '],
    ['a file validation refuses', { type: 'FeatureCollection', features: [{ type: 'Feature', geometry: { type: 'Point', coordinates: [587000, 2323000] } }] }],
  ])('ends in error on %s and loads again on the next call', async (_what, body) => {
    const table: Record<string, unknown> = {};
    if (body !== undefined) table['/data/ref/landmarks.geojson'] = body;
    const server = files(table);
    const cache = createRefCache(server.fetchFile);
    expect(await cache.ensureRefData('ref-dia-danh')).toBeNull();
    expect(cache.refStatus.value['ref-dia-danh']).toBe('error');
    expect(cache.refData.value).toEqual({});
    table['/data/ref/landmarks.geojson'] = LANDMARKS;
    const again = await cache.ensureRefData('ref-dia-danh');
    expect(again?.features[0].id).toBe('node/1');
    expect(cache.refStatus.value['ref-dia-danh']).toBe('ready');
    expect(server.requests).toEqual(['/data/ref/landmarks.geojson', '/data/ref/landmarks.geojson']);
  });
});

describe('syncRefOverlays', () => {
  it('loads visible layers, draws loaded ones (hidden too), dashes boundaries', () => {
    const drawn: OverlaySpec[] = [];
    const asked: string[] = [];
    const wards = { type: 'FeatureCollection' as const, features: [] };
    const landmarks = { type: 'FeatureCollection' as const, features: [] };
    syncRefOverlays(
      { setOverlay: (s) => drawn.push(s) },
      {
        'dia-gioi-xa': { visible: true, opacity: 0.55 },
        'ref-metro': { visible: true, opacity: 1 },
        'ref-song-hong': { visible: false, opacity: 0.9 },
      },
      { 'dia-gioi-xa': wards, 'ref-dia-danh': landmarks },
      (id) => asked.push(id),
    );
    // Ring roads and the river are hidden and not loaded: neither asked nor drawn.
    expect(asked).toEqual(['ref-metro']);
    expect(drawn).toEqual([
      { id: 'ref-dia-danh', color: '#f2c46b', data: landmarks, visible: false, opacity: 1, dashed: false },
      { id: 'dia-gioi-xa', color: '#a78bfa', data: wards, visible: true, opacity: 0.55, dashed: true },
    ]);
  });
});
