import { describe, expect, it } from 'vitest';
import { USER_LAYER_PALETTE, layerFromRecord, newUserLayerColor, newUserLayerId, pickUserLayerColor, storedRecord } from './userLayer';
import { layer } from './testing/layers';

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
