import { describe, expect, it, vi } from 'vitest';
import { PmtilesProtocol, archiveSize } from './pmtilesProtocol';
import { buildPmtiles, centreBasemapFixture, encodeVectorTile, lonLatToTile } from './pmtilesFixture';

const tileA = encodeVectorTile({ earth: [{ type: 'Point', coords: [[[1, 2]]], properties: { kind: 'a' } }] });

function protocol(bytes: Uint8Array, name = 'hanoi-1.pmtiles') {
  const log = vi.fn();
  const p = new PmtilesProtocol(log);
  p.add(name, bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer);
  return { p, log };
}

describe('PmtilesProtocol', () => {
  it('describes the source from the header only', async () => {
    const bytes = buildPmtiles({ tiles: [{ z: 3, x: 6, y: 3, data: tileA }], minZoom: 0, maxZoom: 15, metadata: { name: 'ignored' } });
    const { p, log } = protocol(bytes);
    const res = await p.handle({ url: 'pmtiles://hanoi-1.pmtiles', type: 'json' });
    expect(res.data).toEqual({
      tiles: ['pmtiles://hanoi-1.pmtiles/{z}/{x}/{y}'],
      minzoom: 0,
      maxzoom: 15,
      bounds: [105.28, 20.56, 106.02, 21.39],
    });
    expect(log).not.toHaveBeenCalled();
  });

  it('logs empty header bounds but still answers', async () => {
    const bytes = buildPmtiles({ tiles: [{ z: 0, x: 0, y: 0, data: tileA }], bounds: [1, 1, 1, 2] });
    const { p, log } = protocol(bytes);
    const res = await p.handle({ url: 'pmtiles://hanoi-1.pmtiles', type: 'json' });
    expect((res.data as { bounds: number[] }).bounds).toEqual([1, 1, 1, 2]);
    expect(log).toHaveBeenCalledOnce();
  });

  it.each([true, false])('reads tiles (gzip %s) and answers missing vector tiles with empty data', async (gzip) => {
    const bytes = buildPmtiles({ tiles: [{ z: 3, x: 6, y: 3, data: tileA }], gzip });
    const { p } = protocol(bytes);
    const hit = await p.handle({ url: 'pmtiles://hanoi-1.pmtiles/3/6/3', type: 'arrayBuffer' });
    expect(Array.from(hit.data as Uint8Array)).toEqual(Array.from(tileA));
    const miss = await p.handle({ url: 'pmtiles://hanoi-1.pmtiles/3/5/3', type: 'arrayBuffer' });
    expect(miss.data).toBeInstanceOf(Uint8Array);
    expect((miss.data as Uint8Array).length).toBe(0);
    const outOfZoom = await p.handle({ url: 'pmtiles://hanoi-1.pmtiles/9/400/200', type: 'arrayBuffer' });
    expect((outOfZoom.data as Uint8Array).length).toBe(0);
  });

  it('answers a missing raster tile with no data', async () => {
    const { p } = protocol(buildPmtiles({ tiles: [{ z: 0, x: 0, y: 0, data: new Uint8Array([1, 2, 3]) }], tileType: 2 }));
    expect((await p.handle({ url: 'pmtiles://hanoi-1.pmtiles/0/0/0' })).data).toEqual(new Uint8Array([1, 2, 3]));
    expect((await p.handle({ url: 'pmtiles://hanoi-1.pmtiles/1/0/0' })).data).toBeNull();
  });

  it.each(['pmtiles://hanoi-1.pmtiles', 'pmtiles://hanoi-1.pmtiles/3/6', 'pmtiles://hanoi-1.pmtiles/a/b/c', 'http://x/1/2/3'])(
    'rejects the tile URL %s',
    async (url) => {
      const { p } = protocol(buildPmtiles({ tiles: [{ z: 0, x: 0, y: 0, data: tileA }] }));
      await expect(p.handle({ url, type: 'arrayBuffer' })).rejects.toThrow('Invalid PMTiles protocol URL');
    },
  );

  it('keeps archives by name; adding under the same name replaces', async () => {
    const p = new PmtilesProtocol(() => {});
    p.add('a', buildPmtiles({ tiles: [{ z: 0, x: 0, y: 0, data: tileA }], maxZoom: 5 }));
    p.add('b', new Blob([buildPmtiles({ tiles: [{ z: 0, x: 0, y: 0, data: tileA }], maxZoom: 7 }) as Uint8Array<ArrayBuffer>]));
    expect(((await p.handle({ url: 'pmtiles://a', type: 'json' })).data as { maxzoom: number }).maxzoom).toBe(5);
    expect(((await p.handle({ url: 'pmtiles://b', type: 'json' })).data as { maxzoom: number }).maxzoom).toBe(7);
    p.add('a', buildPmtiles({ tiles: [{ z: 0, x: 0, y: 0, data: tileA }], maxZoom: 9 }));
    expect(((await p.handle({ url: 'pmtiles://a', type: 'json' })).data as { maxzoom: number }).maxzoom).toBe(9);
    await expect(p.handle({ url: 'pmtiles://c/0/0/0' })).rejects.toThrow(/not open/);
  });

  it('rejects bytes that are not a PMTiles archive', async () => {
    const p = new PmtilesProtocol(() => {});
    p.add('junk', new Uint8Array(200).fill(7));
    await expect(p.handle({ url: 'pmtiles://junk', type: 'json' })).rejects.toThrow();
  });

  it('honours an aborted request', async () => {
    const { p } = protocol(buildPmtiles({ tiles: [{ z: 0, x: 0, y: 0, data: tileA }] }));
    const abort = new AbortController();
    abort.abort();
    await expect(p.handle({ url: 'pmtiles://hanoi-1.pmtiles/0/0/0' }, abort)).rejects.toThrow();
  });

  it('the centre fixture holds one tile per zoom at the city centre', async () => {
    const bytes = centreBasemapFixture(10, 12);
    const { p } = protocol(bytes);
    for (let z = 10; z <= 12; z++) {
      const { x, y } = lonLatToTile(105.8342, 21.0278, z);
      const t = (await p.handle({ url: `pmtiles://hanoi-1.pmtiles/${z}/${x}/${y}` })).data as Uint8Array;
      expect(Buffer.from(t).includes(Buffer.from('Hồ Hoàn Kiếm'))).toBe(true);
    }
    expect(archiveSize(bytes)).toBe(bytes.length);
    expect(archiveSize(new Blob([bytes as Uint8Array<ArrayBuffer>]))).toBe(bytes.length);
    expect(archiveSize(null)).toBe(0);
  });
});
