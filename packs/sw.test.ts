import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { isStaleShellCache, routeRequest, shellIgnoresSearch } from './swRules';
import { shellOf } from './swPlugin';

const ORIGIN = 'https://ordavia.example';

describe('routeRequest', () => {
  const req = (url: string, more: Partial<{ method: string; mode: string; cache: string }> = {}) =>
    routeRequest({ method: 'GET', mode: 'cors', cache: 'default', url, ...more }, ORIGIN);

  it.each([
    [ORIGIN + '/data/packs.json', {}, 'manifest'],
    [ORIGIN + '/data/packs.json?x=1', {}, 'manifest'],
    [ORIGIN + '/data/gazetteer-hanoi.dbz', {}, 'pack'],
    [ORIGIN + '/fonts/Noto%20Sans%20Regular/0-255.pbf', {}, 'pack'],
    [ORIGIN + '/sprites/light.json', {}, 'pack'],
    [ORIGIN + '/packs/hanoi-basemap.pmtiles', {}, 'pack'],
    // A pack download bypasses the caches: it must see the server's current file.
    [ORIGIN + '/data/ref/wards.geojson?v=7bdefc71', { cache: 'no-store' }, 'pack-fresh'],
    [ORIGIN + '/assets/index-abc.js', {}, 'shell'],
    [ORIGIN + '/datax/file', {}, 'shell'],
    [ORIGIN + '/', { mode: 'navigate' }, 'navigate'],
    [ORIGIN + '/data/packs.json', { method: 'POST' }, 'pass'],
    ['https://tile.openstreetmap.org/1/1/1.png', {}, 'pass'],
    ['https://nominatim.openstreetmap.org/search?q=x', {}, 'pass'],
  ])('%s %j → %s', (url, more, route) => {
    expect(req(url, more)).toBe(route);
  });

  it('only shell caches of other versions are stale; ".html" alone ignores the query', () => {
    expect(isStaleShellCache('ordavia-shell-0.2.0-a', 'ordavia-shell-0.2.0-b')).toBe(true);
    expect(isStaleShellCache('ordavia-shell-0.2.0-b', 'ordavia-shell-0.2.0-b')).toBe(false);
    expect(isStaleShellCache('ordavia-packs-v1', 'ordavia-shell-0.2.0-b')).toBe(false);
    expect(shellIgnoresSearch(ORIGIN + '/index.html?x')).toBe(true);
    expect(shellIgnoresSearch(ORIGIN + '/assets/a.js?x')).toBe(false);
  });
});

describe('shellOf', () => {
  const dir = mkdtempSync(join(tmpdir(), 'ordavia-shell-'));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it('lists the shell and changes its stamp whenever a shell file changes', async () => {
    mkdirSync(join(dir, 'assets'));
    mkdirSync(join(dir, 'data'));
    writeFileSync(join(dir, 'index.html'), '<!doctype html>');
    writeFileSync(join(dir, 'favicon.svg'), '<svg/>');
    writeFileSync(join(dir, 'assets/index-1.js'), 'a');
    writeFileSync(join(dir, 'assets/index-1.css'), 'b');
    writeFileSync(join(dir, 'data/packs.json'), '{}');
    const first = await shellOf(dir);
    expect(first.shell).toEqual(['/', '/index.html', '/favicon.svg', '/assets/index-1.css', '/assets/index-1.js']);
    expect(first.stamp).toMatch(/^[0-9a-z]{8}$/);
    // Data files are not part of the shell.
    writeFileSync(join(dir, 'data/packs.json'), '{"packs":[]}');
    expect((await shellOf(dir)).stamp).toBe(first.stamp);
    writeFileSync(join(dir, 'assets/index-1.js'), 'a2');
    expect((await shellOf(dir)).stamp).not.toBe(first.stamp);
  });
});
