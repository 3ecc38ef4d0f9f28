import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import {
  TextCoreNotLoadedError,
  describeQuery,
  displayForm,
  exportSlug,
  fold,
  loadTextCore,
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

  it('gives the parse line of typed text, and none for coordinates or blank text', () => {
    expect(describeQuery('Số 5 ngách 4/12 ngõ 165 Cầu Giấy, P. Dịch Vọng, Q. Cầu Giấy, Hà Nội')).toBe(
      'số 5 · ngách 4/12 · ngõ 165 · đường/địa danh “cau giay” · phường/xã “dich vong” · quận/huyện cũ “cau giay”',
    );
    expect(describeQuery('sn 12a/3 ng 5 Kim Mã')).toBe('số 12A/3 · ngõ 5 · đường/địa danh “kim ma”');
    expect(describeQuery('105.8525, 21.0287')).toBe('');
    expect(describeQuery('   ')).toBe('');
    expect(describeQuery('Hà Nội')).toBe('');
  });

  it('handles long input without trouble', () => {
    const long = 'Hàng Bông '.repeat(5000);
    expect(fold(long).length).toBeGreaterThan(40000);
    expect(describeQuery(long)).toMatch(/^đường\/địa danh “hang bong hang bong/);
  });
});
