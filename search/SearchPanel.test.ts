import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import type { AppState } from '../app/state';
import { foldsToNothing, mergeResults, showResultOnMap } from './SearchPanel';
import { loadTextCore, type SearchResult } from './text';

const r = (id: string, title: string, score: number, lon = 105.85, lat = 21.03): SearchResult => ({
  id, title, subtitle: '', kind: 'x', lon, lat, confidence: 'exact', note: '', source: '', score,
});

describe('mergeResults', () => {
  const r = (id: string, title: string, score: number, lon = 105.85, lat = 21.03): SearchResult => ({
    id, title, subtitle: '', kind: 'x', lon, lat, confidence: 'exact', note: '', source: '', score,
  });

  it('keeps the gazetteer row of a duplicate place and sorts stably by score', () => {
    const merged = mergeResults(
      [r('gz:1', 'Văn Miếu', 24, 105.83551, 21.02931), r('gz:2', 'Phố Văn Miếu', 20)],
      [r('local:l:0', 'Văn Miếu', 32, 105.83549, 21.02929), r('local:l:1', 'Khác', 20)],
    );
    expect(merged.map((x) => x.id)).toEqual(['gz:1', 'gz:2', 'local:l:1']);
  });

  it('shows at most 25 rows', () => {
    const many = Array.from({ length: 30 }, (_, i) => r(`gz:${i}`, `t${i}`, 10));
    expect(mergeResults(many, [])).toHaveLength(25);
  });
});

describe('showResultOnMap', () => {
  const box: [number, number, number, number] = [105.8, 21.0, 105.81, 21.01];
  const cases: Array<[string, Partial<SearchResult>, string]> = [
    ['a street with a box fits it up to zoom 17', { kind: 'street', confidence: 'approx', bbox: box }, 'fitBounds 17'],
    ['a ward without a box flies to zoom 14', { kind: 'ward', confidence: 'approx' }, 'flyTo 14'],
    ['an exact result flies to zoom 17 even with a box', { kind: 'poi', confidence: 'exact', bbox: box }, 'flyTo 17'],
    ['a coordinate never fits a box', { kind: 'coordinate', confidence: 'exact', bbox: box }, 'flyTo 17'],
    ['an unverified feature with a box fits it', { kind: 'feature', confidence: 'unverified', bbox: box }, 'fitBounds 17'],
  ];

  it.each(cases)('%s, and pins by confidence', (_name, fields, expected) => {
    const calls: string[] = [];
    const map = {
      fitBounds: (_b: unknown, zoom: number) => calls.push(`fitBounds ${zoom}`),
      flyTo: (_c: unknown, zoom: number) => calls.push(`flyTo ${zoom}`),
      showPin: (_p: unknown, kind: string) => calls.push(`pin ${kind}`),
    };
    const app = { map: { value: map } } as unknown as AppState;
    const result = { ...r('x', 'X', 1), ...fields };
    showResultOnMap(app, result);
    expect(calls).toEqual([expected, `pin ${result.confidence}`]);
  });

  it('does nothing without a map view', () => {
    expect(() => showResultOnMap({ map: { value: null } } as unknown as AppState, r('x', 'X', 1))).not.toThrow();
  });
});

describe('foldsToNothing', () => {
  beforeAll(() => loadTextCore({ wasmBinary: readFileSync(resolve(import.meta.dirname, '../build/wasm/text-core.wasm')) }));

  it.each([
    // Punctuation and symbols alone, one or several, with spaces around.
    ['"', true],
    [':', true],
    [')', true],
    ['-', true],
    ['\\', true],
    ['%', true],
    ['_', true],
    ['""', true],
    [' -- :) ', true],
    ['“…”', true],
    ['🙂', true],
    // A lone combining mark, and the alley separator without any number.
    ['\u0301', true],
    ['/', true],
    ['//', true],
    // Blank text has its own view (the examples), not this line.
    ['', false],
    ['   ', false],
    // Anything with a letter or a number is searched.
    ['a', false],
    ['5', false],
    ['đ', false],
    ['"Hàng Bạc"', false],
    ['-5-', false],
    ['4/12', false],
    ['21.0287, 105.8525', false],
  ])('%j → %s', (text, expected) => {
    expect(foldsToNothing(text)).toBe(expected);
  });
});
