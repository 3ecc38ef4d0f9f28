import { describe, expect, it } from 'vitest';
import { OnlineBasemapWatch, type WatchLimits, type WatchVerdict } from './onlineWatch';

const LIMITS: WatchLimits = { styleMs: 10_000, tileErrorMs: 4_000, tileMs: 15_000 };

type Step =
  | ['styleFailed', number]
  | ['styleLoaded', number]
  | ['tileLoaded', number]
  | ['tileFailed', number]
  | ['check', number];

/** Runs the steps on a watch started at 0 and gives the verdict after each. */
function run(steps: Step[]): WatchVerdict[] {
  const watch = new OnlineBasemapWatch(0, LIMITS);
  return steps.map(([what, at]) => {
    if (what === 'styleFailed') return watch.styleFailed();
    if (what === 'tileLoaded') return watch.tileLoaded();
    if (what === 'styleLoaded') return watch.styleLoaded(at);
    if (what === 'tileFailed') return watch.tileFailed(at);
    return watch.check(at);
  });
}

describe('OnlineBasemapWatch', () => {
  it.each<[string, Step[], WatchVerdict[]]>([
    ['a style that cannot be fetched fails at once', [['styleFailed', 300]], ['failed']],
    ['a style that never arrives fails at its limit', [['check', 9_999], ['check', 10_000]], ['pending', 'failed']],
    [
      'tiles that fail with none loaded fail a few seconds after the style',
      [['styleLoaded', 500], ['tileFailed', 700], ['check', 4_499], ['check', 4_500]],
      ['pending', 'pending', 'pending', 'failed'],
    ],
    [
      'an error that arrives after the tile limit fails at once',
      [['styleLoaded', 500], ['check', 6_000], ['tileFailed', 6_000]],
      ['pending', 'pending', 'failed'],
    ],
    [
      'tiles that hang without errors fail at the longer limit',
      [['styleLoaded', 500], ['check', 15_499], ['check', 15_500]],
      ['pending', 'pending', 'failed'],
    ],
    [
      'one loaded tile proves the basemap, later errors change nothing',
      [['styleLoaded', 500], ['tileFailed', 600], ['tileLoaded', 900], ['tileFailed', 20_000], ['check', 60_000]],
      ['pending', 'pending', 'ok', 'ok', 'ok'],
    ],
    [
      'errors of other resources after the style are not the style failing',
      [['styleLoaded', 500], ['styleFailed', 600], ['check', 3_000]],
      ['pending', 'pending', 'pending'],
    ],
    ['a failed watch stays failed', [['styleFailed', 10], ['tileLoaded', 20], ['styleLoaded', 30]], ['failed', 'failed', 'failed']],
  ])('%s', (_name, steps, verdicts) => {
    expect(run(steps)).toEqual(verdicts);
  });

  it.each<[string, Step[], number, number | null]>([
    ['before the style: until the style limit', [], 2_000, 8_000],
    ['after the style, no error yet: until the hang limit', [['styleLoaded', 1_000]], 2_000, 14_000],
    ['after a tile error: until the error limit', [['styleLoaded', 1_000], ['tileFailed', 1_500]], 2_000, 3_000],
    ['once decided: nothing to wait for', [['styleLoaded', 1_000], ['tileLoaded', 1_200]], 2_000, null],
  ])('next check %s', (_name, steps, now, next) => {
    const watch = new OnlineBasemapWatch(0, LIMITS);
    for (const [what, at] of steps) {
      if (what === 'styleLoaded') watch.styleLoaded(at);
      else if (what === 'tileFailed') watch.tileFailed(at);
      else if (what === 'tileLoaded') watch.tileLoaded();
    }
    expect(watch.nextCheckIn(now)).toBe(next);
  });
});
