import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import {
  TextCoreNotLoadedError,
  coordinateResult,
  describeAddress,
  displayForm,
  dmsToDegrees,
  exportSlug,
  fold,
  loadTextCore,
  parseAddress,
  parseCoordinate,
  parseQuery,
  stripStreetPrefix,
  textCoreReady,
} from './text';

const wasmBinary = readFileSync(resolve(import.meta.dirname, '../build/wasm/text-core.wasm'));

describe('text core before loading', () => {
  it('throws a clear error', () => {
    expect(textCoreReady.value).toBe(false);
    expect(() => fold('a')).toThrow(TextCoreNotLoadedError);
  });
});

describe('text core', () => {
  beforeAll(async () => {
    await Promise.all([loadTextCore({ wasmBinary }), loadTextCore({ wasmBinary })]);
  });

  it('is ready after loading', () => {
    expect(textCoreReady.value).toBe(true);
  });

  it('folds, normalises and slugs like the native core', () => {
    expect(fold('Ngõ 165 Cầu Giấy')).toBe('ngo 165 cau giay');
    expect(fold('ĐẠI LỘ THĂNG LONG')).toBe('dai lo thang long');
    expect(fold('Hẻm 52/11/76 Phố Gia Quất')).toBe('hem 52/11/76 pho gia quat');
    expect(fold('\u00D0uong')).toBe('\u00F0uong');
    expect(fold('')).toBe('');
    expect(fold('😀 a\u0000b')).toBe('a b');
    expect(displayForm('  Hồ   Hoàn Kiếm ')).toBe('hồ hoàn kiếm');
    expect(stripStreetPrefix('dai lo thang long')).toBe('thang long');
    expect(exportSlug('Lô A1 — Đông Anh')).toBe('lo-a1-dong-anh');
    expect(exportSlug('—')).toBe('lop');
  });

  it('agrees with JavaScript normalisation on Vietnamese text', () => {
    const jsFold = (t: string) =>
      t
        .normalize('NFD')
        .replace(/[\u0300-\u036f]/g, '')
        .replace(/[đĐ]/g, 'd')
        .toLowerCase()
        .replace(/[^\p{L}\p{N}/]+/gu, ' ')
        .trim();
    for (const t of ['Phường Văn Miếu - Quốc Tử Giám', 'Tượng đài Lý Thái Tổ', 'Khách Sạn Prince', 'ỨNG HÒA, Mỹ Đức']) {
      expect(fold(t)).toBe(jsFold(t));
    }
  });

  it('parses queries', () => {
    expect(parseQuery('   ')).toBeNull();
    expect(parseQuery('105.8525, 21.0287')).toEqual({ kind: 'coordinate', lat: 21.0287, lon: 105.8525, inHanoi: true, swapped: true });
    expect(parseQuery('ngõ 165 Cầu Giấy')).toEqual({
      kind: 'address',
      raw: 'ngõ 165 Cầu Giấy',
      text: 'ngo 165 cau giay',
      alleys: [{ type: 'ngo', value: '165' }],
      street: 'cau giay',
    });
    expect(parseCoordinate('200, 300')).toBeNull();
    expect(parseAddress('sn 12a/3 ng 5 Kim Mã')).toMatchObject({ houseNumber: '12A/3', alleys: [{ type: 'ngo', value: '5' }], street: 'kim ma' });
    expect(dmsToDegrees('21', '30', '0', 'S')).toBe(-21.5);
    expect(dmsToDegrees('10')).toBe(10);
  });

  it('builds the coordinate result and the address description', () => {
    const c = parseCoordinate('21.0287, 105.8525')!;
    expect(coordinateResult(c)).toEqual({
      id: 'coord:21.0287,105.8525',
      title: '21.028700, 105.852500',
      subtitle: 'Tọa độ WGS84',
      kind: 'coordinate',
      lon: 105.8525,
      lat: 21.0287,
      confidence: 'exact',
      note: 'Vị trí đúng theo tọa độ bạn nhập.',
      source: 'Người dùng nhập',
      score: 100,
    });
    const p = parseAddress('Số 5 ngách 4/12 ngõ 165 Cầu Giấy, P. Dịch Vọng, Q. Cầu Giấy, Hà Nội');
    expect(describeAddress(p)).toBe(
      'số 5 · ngách 4/12 · ngõ 165 · đường/địa danh “cau giay” · phường/xã “dich vong” · quận/huyện cũ “cau giay”',
    );
    expect(() => describeAddress({ kind: 'address', raw: '', text: '', alleys: 5 } as never)).toThrow(TypeError);
  });

  it('handles long input without trouble', () => {
    const long = 'Hàng Bông '.repeat(5000);
    expect(fold(long).length).toBeGreaterThan(40000);
    expect(parseQuery(long)).toMatchObject({ kind: 'address' });
  });
});
