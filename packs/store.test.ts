import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { isSafePackPath, parsePackManifest } from './manifest';
import {
  isPmtilesV3,
  packBytes,
  packFileUrl,
  packState,
  parseInstalledPacks,
  sha256Hex,
  withInstalled,
  type InstalledPack,
} from './store';
import { packCacheKind, packKey } from './cache';
import { formatBytes } from '../map/format';
import { testPack } from './testing/fixtures';

const pack = testPack;

const record = (id: string, version: string): InstalledPack => ({ id, version, installedAt: '2026-10-28T00:00:00.000Z', bytes: 1 });

describe('packState', () => {
  it.each([
    [[], 'not-installed'],
    [[record('basemap', '96bea1d0')], 'installed'],
    [[record('basemap', '00000000')], 'update-available'],
    [[record('gazetteer', '96bea1d0')], 'not-installed'],
  ] as const)('installed %j → %s', (list, expected) => {
    expect(packState({ id: 'basemap', version: '96bea1d0' }, list)).toBe(expected);
  });

  it('installing replaces the record of another version and keeps other packs in order', () => {
    const before = [record('basemap', '00000000'), record('gazetteer', '605f541c')];
    const p = pack('basemap', '96bea1d0', [10, 20]);
    const after = withInstalled(before, p, new Date(Date.UTC(2026, 9, 28, 14, 21, 34, 627)));
    expect(after.map((r) => r.id)).toEqual(['gazetteer', 'basemap']);
    expect(after[1]).toEqual({ id: 'basemap', version: '96bea1d0', installedAt: '2026-10-28T14:21:34.627Z', bytes: 30 });
    expect(packState(p, after)).toBe('installed');
  });
});

describe('packBytes', () => {
  it('sums the declared sizes; the shipped basemap reads 19,1 MB and all packs 23,5 MB', () => {
    expect(packBytes(pack('x', '0', []))).toBe(0);
    // Sizes of the shipped packs: the archive plus 23 small files for the basemap.
    const basemap = pack('basemap', 'v', [18488211, 20031903 - 18488211]);
    expect(packBytes(basemap)).toBe(20031903);
    expect(formatBytes(packBytes(basemap))).toBe('19,1 MB');
    expect(formatBytes(20031903 + 3782095 + 801248)).toBe('23,5 MB');
  });
});

describe('parseInstalledPacks', () => {
  it.each([
    [null, 0],
    ['', 0],
    ['not json', 0],
    ['{"id":"basemap"}', 0],
    ['[{"id":"basemap","version":"96bea1d0","installedAt":"x","bytes":1}, 3, null, {"id":1}]', 1],
  ])('%j gives %i records', (text, n) => {
    expect(parseInstalledPacks(text)).toHaveLength(n);
  });
});

describe('parsePackManifest', () => {
  const good = {
    generatedAt: '2026-10-28T14:21:34.627Z',
    packs: [
      {
        id: 'reference',
        title: 'Lớp hiện trạng tham khảo',
        description: 'd',
        version: '7bdefc71',
        builtAt: '2026-10-28',
        license: 'ODbL · © OpenStreetMap',
        files: [
          { path: 'data/ref/wards.geojson', bytes: 436341, sha256: 'AB'.repeat(32) },
          { path: 'fonts/Noto Sans Regular/0-255.pbf', bytes: 5, sha256: '' },
        ],
      },
    ],
  };

  it('keeps the fields, lower-cases digests and drops empty ones', () => {
    const m = parsePackManifest(good);
    expect(m.generatedAt).toBe(good.generatedAt);
    expect(m.packs[0].files[0].sha256).toBe('ab'.repeat(32));
    expect(m.packs[0].files[1]).toEqual({ path: 'fonts/Noto Sans Regular/0-255.pbf', bytes: 5 });
  });

  it('an empty manifest (the offline fallback) is valid', () => {
    expect(parsePackManifest({ generatedAt: '', packs: [] })).toEqual({ generatedAt: '', packs: [] });
  });

  const broken = (patch: (m: typeof good) => unknown) => () => parsePackManifest(patch(structuredClone(good)));
  it.each([
    ['not an object', () => 'x'],
    ['no packs', () => ({ generatedAt: '' })],
    ['duplicate id', (m: typeof good) => ({ ...m, packs: [m.packs[0], m.packs[0]] })],
    ['missing bytes', (m: typeof good) => { (m.packs[0].files[0] as { bytes?: number }).bytes = undefined; return m; }],
    ['path leaving the root', (m: typeof good) => { m.packs[0].files[0].path = '../secret'; return m; }],
    ['absolute path', (m: typeof good) => { m.packs[0].files[0].path = '//evil.example/x'; return m; }],
  ])('refuses %s', (_name, patch) => {
    expect(broken(patch as (m: typeof good) => unknown)).toThrow();
  });

  it.each([
    ['data/gazetteer-hanoi.dbz', true],
    ['fonts/Noto Sans Italic/8192-8447.pbf', true],
    ['/data/x', false],
    ['data/../x', false],
    ['https://x/y', false],
    ['data\\x', false],
    ['data/x?v=1', false],
    ['', false],
  ])('isSafePackPath(%j) = %s', (p, ok) => expect(isSafePackPath(p)).toBe(ok));
});

describe('addresses and keys', () => {
  it('requests carry the version query and keys do not', () => {
    expect(packFileUrl({ path: 'data/ref/wards.geojson' }, '7bdefc71')).toBe('/data/ref/wards.geojson?v=7bdefc71');
    expect(packFileUrl({ path: 'a' }, 'x y&z', '/app')).toBe('/app/a?v=x%20y%26z');
    expect(packKey('data/ref/wards.geojson')).toBe('/data/ref/wards.geojson');
    expect(packKey('a/b', '/app/')).toBe('/app/a/b');
  });

  it('Cache Storage only on http(s) origins, IndexedDB elsewhere', () => {
    const caches = {} as CacheStorage;
    const indexedDB = {} as IDBFactory;
    expect(packCacheKind({ caches, indexedDB, location: { protocol: 'https:' } } as never)).toBe('cache-storage');
    expect(packCacheKind({ caches, indexedDB, location: { protocol: 'ordavia:' } } as never)).toBe('indexeddb');
    expect(packCacheKind({ indexedDB, location: { protocol: 'http:' } } as never)).toBe('indexeddb');
    expect(packCacheKind({ location: { protocol: 'http:' } } as never)).toBeNull();
  });
});

describe('isPmtilesV3', () => {
  const head = (version: number) => new Uint8Array([...new TextEncoder().encode('PMTiles'), version]);
  it.each([
    [head(3), true],
    [head(2), false],
    [new TextEncoder().encode('PMTile'), false],
    [new TextEncoder().encode('pmtiles\x03'), false],
  ])('%#', (bytes, ok) => expect(isPmtilesV3(bytes)).toBe(ok));
});

describe('sha256Hex', () => {
  it.each([
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
  ])('%j', async (text, hex) => {
    expect(await sha256Hex(new TextEncoder().encode(text))).toBe(hex);
  });

  it('hashes exactly the view it is given', async () => {
    const big = new Uint8Array(1 << 20).map((_, i) => (i * 31) & 255);
    const view = big.subarray(1000, 500_000);
    expect(await sha256Hex(view)).toBe(createHash('sha256').update(view).digest('hex'));
    expect(await sha256Hex(big.buffer)).toBe(createHash('sha256').update(big).digest('hex'));
  });
});
