import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { decodeText, detectEncoding, encodingOfCpg, type TextEncoding } from './textEncodings';

/** glibc's converters: the reference for every table but VNI's, which it does not know. */
const ICONV: Partial<Record<TextEncoding, string>> = { tcvn3: 'TCVN5712-1', viscii: 'VISCII', cp1258: 'CP1258' };

function iconv(text: string, to: string): Uint8Array {
  return new Uint8Array(execFileSync('iconv', ['-f', 'UTF-8', '-t', to], { input: text }));
}

const NAMES = [
  'Hà Nội',
  'Quận Ba Đình',
  'Phường Điện Biên',
  'Đất ở mới - Lô A1',
  'Trường Tiểu học Nguyễn Trãi',
  'Công viên Thống Nhất',
  'ĐƯỜNG VÀNH ĐAI 3',
  'Ngõ 12 ngách 34 phố Hàng Bồ',
  'Khu đô thị mới Mỹ Đình - Mễ Trì',
  'Ỷ Lan, Ủy ban, Ưu tiên, Ễnh ương, Ỵ',
];

describe('text encodings', () => {
  it.each(Object.entries(ICONV))('decodes every byte of %s as glibc does', (encoding, label) => {
    for (let b = 1; b < 256; b++) {
      let expected: string;
      try {
        expected = execFileSync('iconv', ['-f', label!, '-t', 'UTF-8'], { input: Buffer.from([b]) }).toString('utf8');
      } catch {
        continue; // a byte the table leaves undefined
      }
      expect(decodeText(Uint8Array.of(b), encoding as TextEncoding), `byte 0x${b.toString(16)}`).toBe(expected.normalize('NFC'));
    }
  });

  it.each(Object.entries(ICONV))('reads Vietnamese names written in %s and recognises the encoding', (encoding, label) => {
    for (const name of NAMES) {
      const bytes = iconv(name, label!);
      expect(decodeText(bytes, encoding as TextEncoding)).toBe(name);
      expect(detectEncoding(bytes), name).toBe(encoding);
    }
    expect(detectEncoding(iconv(NAMES.join('\n'), label!))).toBe(encoding);
  });

  // VNI-Windows text as its fonts show it when read as Windows Latin-1.
  const VNI: [string, string][] = [
    ['Haø Noäi', 'Hà Nội'],
    ['Quaän Ba Ñình', 'Quận Ba Đình'],
    ['Thaønh phoá Hoà Chí Minh', 'Thành phố Hồ Chí Minh'],
    ['Ñöôøng Nguyeãn Traõi', 'Đường Nguyễn Trãi'],
    ['Khu ñoâ thò môùi', 'Khu đô thị mới'],
    ['Tröôøng hoïc, baûn ñoà, caây xaêng, naèm, aên, ñaëc, ñaúng', 'Trường học, bản đồ, cây xăng, nằm, ăn, đặc, đẳng'],
    ['ÑÖÔØNG VAØNH ÑAI', 'ĐƯỜNG VÀNH ĐAI'],
    ['Kyø, Myõ, Yù, kyû, thieäp, ñòa, ñaåy, Æ, hoäi', 'Kỳ, Mỹ, Ý, kỷ, thiệp, địa, đẩy, Ỉ, hội'],
    ['Ngoõ 12 ngaùch 34, Myõ Ñình', 'Ngõ 12 ngách 34, Mỹ Đình'],
  ];
  it.each(VNI)('reads the VNI text %s as %s and recognises it', (latin1, text) => {
    const bytes = new Uint8Array(Buffer.from(latin1, 'latin1'));
    expect(decodeText(bytes, 'vni')).toBe(text);
    expect(detectEncoding(bytes)).toBe('vni');
  });

  it('takes UTF-8 (with or without a byte-order mark) and plain ASCII as UTF-8', () => {
    const utf8 = new TextEncoder().encode('Phường Điện Biên');
    expect(detectEncoding(utf8)).toBe('utf-8');
    expect(decodeText(Uint8Array.of(0xef, 0xbb, 0xbf, ...utf8), 'utf-8')).toBe('Phường Điện Biên');
    expect(detectEncoding(new TextEncoder().encode('Lo A1'))).toBe('utf-8');
    // Decomposed Unicode is composed.
    expect(decodeText(new TextEncoder().encode('Ha\u0300 No\u0323\u0302i'), 'utf-8')).toBe('Hà Nội');
  });

  it.each([
    ['UTF-8', 'utf-8'],
    ['utf8\n', 'utf-8'],
    ['65001', 'utf-8'],
    ['1258', 'cp1258'],
    ['ANSI 1258', 'cp1258'],
    ['TCVN5712-1', 'tcvn3'],
    ['VISCII', 'viscii'],
    ['VNI', 'vni'],
    ['ISO-8859-1', undefined],
  ])('reads the .cpg %j as %s', (cpg, encoding) => {
    expect(encodingOfCpg(cpg)).toBe(encoding);
  });
});
