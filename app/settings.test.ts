import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS, mergeLayerState, mergeSettings, readLayerStates, readSettings, writeStored } from './settings';
import { DEFAULT_LAYER_STATES } from '../layers/defaultLayerStates';

describe('readSettings', () => {
  it.each([
    ['absent', null],
    ['empty', ''],
    ['not JSON', '{theme: light'],
    ['JSON but not an object', '"light"'],
    ['JSON array', '["light"]'],
    ['JSON null', 'null'],
  ])('gives the defaults for %s text', (_name, text) => {
    expect(readSettings(text)).toEqual(DEFAULT_SETTINGS);
  });

  it('lays stored members over the defaults and keeps unknown members', () => {
    const s = readSettings(JSON.stringify({ theme: 'light', future: { a: 1 } }));
    expect(s).toEqual({ ...DEFAULT_SETTINGS, theme: 'light', future: { a: 1 } });
  });

  it('keeps stored values as they are, without validation', () => {
    const s = readSettings(JSON.stringify({ theme: 'purple', power: 7, acceptedTerms: '2020-01-01' }));
    expect(s.theme).toBe('purple');
    expect(s.power).toBe(7);
    expect(s.acceptedTerms).toBe('2020-01-01');
  });

  it('merges changes over the current settings, keeping unknown members', () => {
    const current = readSettings(JSON.stringify({ extra: true }));
    const next = mergeSettings(mergeSettings(current, { theme: 'light' }), { motion: false });
    expect(next).toEqual({ ...DEFAULT_SETTINGS, extra: true, theme: 'light', motion: false });
    expect(current.theme).toBe('dark');
  });
});

describe('layer states', () => {
  it('gives the defaults for absent or unreadable text', () => {
    for (const text of [null, '', 'nope', '[1,2]']) {
      expect(readLayerStates(text, DEFAULT_LAYER_STATES)).toEqual(DEFAULT_LAYER_STATES);
    }
  });

  it('replaces a default entry whole and adds other ids', () => {
    const text = JSON.stringify({ 'dia-gioi-xa': { visible: false }, 'user-7': { visible: true, opacity: 0.4 }, bad: 3 });
    const states = readLayerStates(text, DEFAULT_LAYER_STATES);
    expect(states['dia-gioi-xa']).toEqual({ visible: false });
    expect(states['user-7']).toEqual({ visible: true, opacity: 0.4 });
    expect(states['ref-metro']).toEqual({ visible: true, opacity: 1 });
    expect(states).not.toHaveProperty('bad');
  });

  it('merges into an entry, or into the missing-entry state', () => {
    const states = readLayerStates(null, DEFAULT_LAYER_STATES);
    expect(mergeLayerState(states, 'qh-chung', { opacity: 0.5 })['qh-chung']).toEqual({ visible: false, opacity: 0.5 });
    expect(mergeLayerState(states, 'user-3', { opacity: 0.5 })['user-3']).toEqual({ visible: true, opacity: 0.5 });
    const next = mergeLayerState(states, 'dia-gioi-xa', { visible: false });
    expect(next['dia-gioi-xa']).toEqual({ visible: false, opacity: 0.55 });
    expect(states['dia-gioi-xa']).toEqual({ visible: true, opacity: 0.55 });
  });

  it('does not let reading share entries with the defaults', () => {
    const states = readLayerStates(null, DEFAULT_LAYER_STATES);
    states['ref-metro']!.opacity = 0.2;
    expect(DEFAULT_LAYER_STATES['ref-metro']!.opacity).toBe(1);
  });
});

describe('writeStored', () => {
  it('ignores a failing storage', () => {
    const storage = { setItem() { throw new Error('QuotaExceededError'); } } as unknown as Storage;
    expect(() => writeStored(storage, 'k', { a: 1 })).not.toThrow();
  });
});
