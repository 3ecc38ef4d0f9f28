import { describe, expect, it } from 'vitest';
import { bodyDigest, checkBody, isBodyDigest } from './bodyDigest';
import { encodeBody, type LayerBody } from './layerBody';

const body = encodeBody({
  type: 'FeatureCollection',
  features: [
    { type: 'Feature', id: 0, properties: { ten: 'Lô A1' }, geometry: { type: 'Point', coordinates: [105.8, 21] } },
    { type: 'Feature', id: 1, properties: { ten: 'Lô A2' }, geometry: { type: 'LineString', coordinates: [[105.8, 21], [105.9, 21]] } },
  ],
});

/** A blob whose bytes cannot be read (a stored file gone or cut under it). */
const unreadable = Object.assign(new Blob(['x'.repeat(body.blob.size)]), {
  arrayBuffer: () => Promise.reject(new DOMException('gone', 'NotReadableError')),
});

describe('stored form against what was written', () => {
  it('tells the same body from one cut short, one of other bytes, and one that cannot be read', async () => {
    const digest = await bodyDigest(body);
    expect(isBodyDigest(digest)).toBe(true);
    const text = await body.blob.text();
    const cases: [string, LayerBody, string][] = [
      ['as written', body, 'same'],
      ['the same bytes in another blob', { ...body, blob: new Blob([text]), drawing: new Blob([await body.drawing!.text()]) }, 'same'],
      ['text cut short', { ...body, blob: body.blob.slice(0, body.blob.size - 3) }, 'short'],
      ['text of the same size changed', { ...body, blob: new Blob([text.replace('A2', 'B2')]) }, 'changed'],
      ['text longer', { ...body, blob: new Blob([text, ' ']) }, 'changed'],
      ['text that cannot be read', { ...body, blob: unreadable }, 'short'],
      ['map copy cut short', { ...body, drawing: body.drawing!.slice(1) }, 'short'],
      ['map copy gone', { ...body, drawing: undefined }, 'short'],
    ];
    for (const [name, stored, expected] of cases) expect(await checkBody(stored, digest), name).toBe(expected);
  });

  it('takes only well-formed digests from a record', async () => {
    const digest = await bodyDigest(body);
    const { drawingBytes: _b, drawingSha256: _s, ...textOnly } = digest;
    expect([digest, textOnly].map(isBodyDigest)).toEqual([true, true]);
    const bad = [null, {}, { ...digest, sha256: 'abc' }, { ...digest, bytes: -1 }, { ...textOnly, drawingBytes: 3 }];
    expect(bad.map(isBodyDigest)).toEqual([false, false, false, false, false]);
  });
});
