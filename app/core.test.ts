import { afterEach, describe, expect, it, vi } from 'vitest';
import { createCoreState } from './core';
import { DEFAULT_SETTINGS } from './settings';

function memoryStorage(initial: Record<string, string> = {}): Storage {
  const data = new Map(Object.entries(initial));
  return {
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, String(v)),
    removeItem: (k: string) => void data.delete(k),
    clear: () => data.clear(),
    key: (i: number) => [...data.keys()][i] ?? null,
    get length() {
      return data.size;
    },
  };
}

const core = (storage: Storage | null) => createCoreState({ storage, window: null });

describe('core state', () => {
  afterEach(() => vi.useRealTimers());

  it('starts from non-JSON storage with defaults and overwrites it on the next change', () => {
    const storage = memoryStorage({ 'ordavia.settings': 'garbage{', 'ordavia.layers': 'garbage[' });
    const app = core(storage);
    expect(app.settings.value).toEqual(DEFAULT_SETTINGS);
    expect(app.layerState.value['dia-gioi-xa']).toEqual({ visible: true, opacity: 0.55 });
    app.updateSettings({ theme: 'light' });
    app.setLayer('ref-vanh-dai', { visible: true });
    expect(JSON.parse(storage.getItem('ordavia.settings')!)).toEqual({ ...DEFAULT_SETTINGS, theme: 'light' });
    expect(JSON.parse(storage.getItem('ordavia.layers')!)['ref-vanh-dai']).toEqual({ visible: true, opacity: 1 });
    expect(app.dark.value).toBe(false);
  });

  it('applies several updates in a row and keeps unknown stored members', () => {
    const storage = memoryStorage({ 'ordavia.settings': JSON.stringify({ later: 'x' }) });
    const app = core(storage);
    app.updateSettings({ motion: false });
    app.updateSettings({ power: 'on' });
    expect(JSON.parse(storage.getItem('ordavia.settings')!)).toMatchObject({ later: 'x', motion: false, power: 'on' });
    expect(app.saving.value).toBe(true);
    expect(app.pixelRatio.value).toBe(1);
  });

  it('keeps changes in memory when storage refuses writes', () => {
    const storage = memoryStorage();
    storage.setItem = () => {
      throw new Error('quota');
    };
    const app = core(storage);
    app.updateSettings({ acceptedTerms: '2026-10-28' });
    app.setLayer('ref-metro', { opacity: 0.3 });
    expect(app.settings.value.acceptedTerms).toBe('2026-10-28');
    expect(app.layerState.value['ref-metro']).toEqual({ visible: true, opacity: 0.3 });
  });

  it('follows battery inputs into saving only while power is auto', () => {
    const app = core(null);
    app.platform.batteryLevel.value = 0.3;
    expect([app.saving.value, app.battery.value]).toEqual([true, 30]);
    app.platform.charging.value = true;
    expect(app.saving.value).toBe(false);
    app.platform.charging.value = false;
    app.updateSettings({ power: 'off' });
    expect([app.saving.value, app.battery.value]).toEqual([false, 30]);
  });

  it('counts every change that names a basemap, also the one already in force', () => {
    const app = core(memoryStorage());
    const picks: number[] = [];
    for (const changes of [{ theme: 'light' }, { basemap: 'auto' }, { basemap: 'auto' }, { motion: false }, { basemap: 'osm' }]) {
      app.updateSettings(changes);
      picks.push(app.basemapPicks.value);
    }
    expect(picks).toEqual([0, 1, 2, 2, 3]);
  });

  it('shows at most three toasts and removes each after its lifetime', () => {
    vi.useFakeTimers();
    const app = core(null);
    app.notify('a', 'error');
    app.notify('b', 'ok');
    app.notify('c');
    app.notify('d', 'warn');
    expect(app.toasts.value.map((t) => t.text)).toEqual(['b', 'c', 'd']);
    expect(app.toasts.value[1]!.kind).toBe('info');
    vi.advanceTimersByTime(4199);
    expect(app.toasts.value).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(app.toasts.value).toHaveLength(0);
    app.notify('e', 'error');
    vi.advanceTimersByTime(6999);
    expect(app.toasts.value.map((t) => t.text)).toEqual(['e']);
    vi.advanceTimersByTime(1);
    expect(app.toasts.value).toHaveLength(0);
  });
});
