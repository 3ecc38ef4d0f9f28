import { describe, expect, it } from 'vitest';
import { deriveFlags, pixelRatioFor, pushToast, toastLifetime, type PlatformInputs } from './flags';
import { DEFAULT_SETTINGS } from './settings';
import type { Settings, Toast } from './core';

const platform: PlatformInputs = { reducedMotion: false, darkScheme: false, batteryLevel: null, charging: false };
const flags = (s: Partial<Settings>, p: Partial<PlatformInputs> = {}) =>
  deriveFlags({ ...DEFAULT_SETTINGS, ...s } as Settings, { ...platform, ...p });

describe('deriveFlags', () => {
  it.each([
    // power, level, charging, saving
    ['auto', 0.3, false, true],
    ['auto', 0.31, false, false],
    ['auto', 0.1, true, false],
    ['auto', null, false, false],
    ['on', null, false, true],
    ['on', 1, true, true],
    ['off', 0.05, false, false],
    ['bogus', 0.05, false, false],
  ] as const)('power %s, battery %s, charging %s → saving %s', (power, level, charging, saving) => {
    const f = flags({ power }, { batteryLevel: level, charging });
    expect(f.saving).toBe(saving);
    if (saving) expect(f.motion).toBe(false);
  });

  it('rounds the battery level to whole per cent, null when never read', () => {
    expect(flags({}, { batteryLevel: 0.305 }).battery).toBe(31);
    expect(flags({}).battery).toBeNull();
  });

  it('turns motion off for the setting, the reduced-motion preference or saving', () => {
    expect(flags({}).motion).toBe(true);
    expect(flags({ motion: false }).motion).toBe(false);
    expect(flags({}, { reducedMotion: true }).motion).toBe(false);
    expect(flags({ power: 'on' }).motion).toBe(false);
  });

  it.each([
    ['dark', false, true],
    ['light', true, false],
    ['system', true, true],
    ['system', false, false],
    ['unknown', true, false],
  ] as const)('theme %s with dark preference %s → dark %s', (theme, darkScheme, dark) => {
    expect(flags({ theme }, { darkScheme }).dark).toBe(dark);
  });
});

describe('pixelRatioFor', () => {
  it.each([
    [true, 3, 1],
    [false, 3, 2],
    [false, 1.5, 1.5],
    [false, undefined, 1],
    [false, 0, 1],
  ])('saving %s, device %s → %s', (saving, device, ratio) => {
    expect(pixelRatioFor(saving, device)).toBe(ratio);
  });
});

describe('toasts', () => {
  const t = (id: number): Toast => ({ id, text: `t${id}`, kind: 'info' });
  it('keeps at most three, dropping the oldest', () => {
    let list: Toast[] = [];
    for (const id of [1, 2, 3, 4]) list = pushToast(list, t(id));
    expect(list.map((x) => x.id)).toEqual([2, 3, 4]);
  });
  it('keeps errors for 7000 ms and the rest for 4200 ms', () => {
    expect(toastLifetime('error')).toBe(7000);
    for (const kind of ['info', 'ok', 'warn'] as const) expect(toastLifetime(kind)).toBe(4200);
  });
});
