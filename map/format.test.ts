import { describe, expect, it } from 'vitest';
import { formatBytes, formatDate, formatNumber } from './format';

describe('formatBytes', () => {
  it.each([
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1,0 KB'],
    [1536, '1,5 KB'],
    [18488211, '17,6 MB'],
    [1024 * 1024, '1,0 MB'],
    [1024 * 1024 * 1024, '1,0 GB'],
    [5 * 1024 * 1024 * 1024 * 1024, '5120,0 GB'],
    [1024 + 51.2 * 1, '1,1 KB'], // 1.05 KB exactly: tie rounds up
    [1024 * 1024 - 1, '1024,0 KB'],
    [-5, '0 B'],
    [0, '0 B'],
    [Number.NaN, '0 B'],
    [Number.POSITIVE_INFINITY, '0 B'],
  ])('%s → %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it('shows "0 B" for a value that is not a number at all', () => {
    expect(formatBytes('12' as unknown as number)).toBe('0 B');
  });
});

describe('formatDate', () => {
  it.each([
    ['2026-05-13', '13/05/2026'],
    ['2026-10-28T14:21:34.627Z', '28/10/2026'],
    ['2026-05', '05/2026'],
    ['2024.12', '2024.12'],
    ['—', '—'],
    ['', '—'],
    ['2026', '2026'],
    ['ngày 5 tháng 3', 'ngày 5 tháng 3'],
  ])('%j → %j', (text, shown) => {
    expect(formatDate(text)).toBe(shown);
  });

  it.each([null, undefined])('%s → em dash', (v) => {
    expect(formatDate(v)).toBe('—');
  });
});

describe('formatNumber', () => {
  it.each<[number, number | undefined, string]>([
    [12, undefined, '12'],
    [1000, undefined, '1.000'],
    [200000, undefined, '200.000'],
    [1234.56, 1, '1.234,6'],
    [0.5, 2, '0,5'],
    [0, undefined, '0'],
    [999.9996, undefined, '1.000'],
    [1.005, 2, '1,01'],
    [2.5, 0, '3'],
    [-2.5, 0, '-3'],
    [-1234567.891, 2, '-1.234.567,89'],
    [-0.0001, undefined, '0'],
    [0.1 + 0.2, undefined, '0,3'],
    [1e21, undefined, '1.000.000.000.000.000.000.000'],
    [1e-7, undefined, '0'],
    [123456789, undefined, '123.456.789'],
  ])('%s with %s decimals → %s', (value, decimals, text) => {
    expect(formatNumber(value, decimals)).toBe(text);
  });

  it('shows an em dash for values that are not finite numbers', () => {
    expect(formatNumber(Number.NaN)).toBe('—');
    expect(formatNumber(Number.POSITIVE_INFINITY)).toBe('—');
  });
});
