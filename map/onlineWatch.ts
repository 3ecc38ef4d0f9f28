// Decides, from what the renderer reports, whether an online basemap failed:
// its style document could not be fetched, it did not arrive in time, or its
// tiles fail and none has loaded a few seconds after the style. Free of the
// renderer and of timers: the map view feeds it events and the current time.

/** Time limits in milliseconds. */
export interface WatchLimits {
  /** The style document must have loaded by then (counted from the switch). */
  styleMs: number;
  /** After the style, with tile errors and no tile loaded, the basemap failed by then. */
  tileErrorMs: number;
  /** After the style, with no tile loaded at all (requests hanging), the basemap failed by then. */
  tileMs: number;
}

export const WATCH_LIMITS: WatchLimits = { styleMs: 10_000, tileErrorMs: 4_000, tileMs: 15_000 };

export type WatchVerdict = 'pending' | 'ok' | 'failed';

/** The watch over one online basemap, from the moment it was applied. */
export class OnlineBasemapWatch {
  readonly #limits: WatchLimits;
  readonly #startedAt: number;
  #styleAt: number | null = null;
  #tileErrors = 0;
  #verdict: WatchVerdict = 'pending';

  constructor(now: number, limits: WatchLimits = WATCH_LIMITS) {
    this.#startedAt = now;
    this.#limits = limits;
  }

  get verdict(): WatchVerdict {
    return this.#verdict;
  }

  /** The style document failed to load (fetch error, not a style). */
  styleFailed(): WatchVerdict {
    if (this.#verdict === 'pending' && this.#styleAt === null) this.#verdict = 'failed';
    return this.#verdict;
  }

  /** The style document loaded. */
  styleLoaded(now: number): WatchVerdict {
    if (this.#styleAt === null) this.#styleAt = now;
    return this.check(now);
  }

  /** A tile of the basemap loaded with data: the basemap works. */
  tileLoaded(): WatchVerdict {
    if (this.#verdict === 'pending') this.#verdict = 'ok';
    return this.#verdict;
  }

  /** A tile (or tile description) of the basemap failed. */
  tileFailed(now: number): WatchVerdict {
    this.#tileErrors++;
    return this.check(now);
  }

  /** The verdict at `now`; a pending watch fails once a limit has passed. */
  check(now: number): WatchVerdict {
    if (this.#verdict !== 'pending') return this.#verdict;
    const limits = this.#limits;
    if (this.#styleAt === null) {
      if (now - this.#startedAt >= limits.styleMs) this.#verdict = 'failed';
    } else {
      const since = now - this.#styleAt;
      if ((this.#tileErrors > 0 && since >= limits.tileErrorMs) || since >= limits.tileMs) this.#verdict = 'failed';
    }
    return this.#verdict;
  }

  /** Milliseconds until the next limit, or null once decided. */
  nextCheckIn(now: number): number | null {
    if (this.#verdict !== 'pending') return null;
    const limits = this.#limits;
    if (this.#styleAt === null) return Math.max(0, this.#startedAt + limits.styleMs - now);
    const limit = this.#tileErrors > 0 ? limits.tileErrorMs : limits.tileMs;
    return Math.max(0, this.#styleAt + limit - now);
  }
}
