import { describe, expect, it } from 'vitest';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import {
  CATALOG,
  IMPORT_STATUS_ORDER,
  IMPORT_TARGET_LAYERS,
  LEGAL_STATUS_LABELS,
  SHIPPED_LAYERS,
  dataPresence,
  findCatalogLayer,
} from './catalog';

const ROOT = resolve(import.meta.dirname, '..');

describe('catalog', () => {
  it('has fifteen layers with unique ids, grouped 7 / 3 / 4 / 1', () => {
    const ids = CATALOG.map((l) => l.id);
    expect(new Set(ids).size).toBe(15);
    const count = (g: string) => CATALOG.filter((l) => l.group === g).length;
    expect([count('planning'), count('transport'), count('reference'), count('boundary')]).toEqual([7, 3, 4, 1]);
  });

  it('shares one record per document number', () => {
    const byNumber = new Map<string, unknown>();
    for (const layer of CATALOG) {
      for (const doc of layer.documents) {
        const seen = byNumber.get(doc.number);
        if (seen) expect(seen).toBe(doc);
        else byNumber.set(doc.number, doc);
      }
    }
    const transport = CATALOG.filter((l) => l.group === 'transport').map((l) => l.documents[0]);
    expect(transport.map((d) => d?.number)).toEqual(['519/QĐ-TTg', '519/QĐ-TTg', '519/QĐ-TTg']);
    expect(new Set(transport).size).toBe(1);
  });

  it('dates, data urls and colours are well-formed and consistent', () => {
    for (const layer of CATALOG) {
      expect(layer.dataUrl !== undefined, layer.id).toBe(layer.dataStatus === 'available');
      expect(layer.issuedDate, layer.id).toBe(layer.documents[0]?.issuedDate);
      expect(layer.color).toMatch(/^#[0-9a-f]{6}$/);
      expect(layer.updatedAt).toBe('2026-10-28');
      if (layer.relatedTo) expect(findCatalogLayer(layer.relatedTo)?.group).not.toBe('reference');
    }
  });

  it('ships a file in the built web edition for every dataUrl', () => {
    const roots = [join(ROOT, 'build/public'), join(ROOT, 'dist')].filter((r) => existsSync(join(r, 'data/ref')));
    expect(roots.length, 'no built data: run the data build first').toBeGreaterThan(0);
    for (const layer of SHIPPED_LAYERS) {
      for (const root of roots) expect(existsSync(join(root, layer.dataUrl!)), `${root}/${layer.dataUrl}`).toBe(true);
    }
    expect(SHIPPED_LAYERS.map((l) => l.id)).toEqual(['ref-metro', 'ref-vanh-dai', 'ref-song-hong', 'ref-dia-danh', 'dia-gioi-xa']);
  });

  it('finds layers by id and nothing for other ids', () => {
    expect(findCatalogLayer('qh-chung')?.title).toBe('Quy hoạch chung xây dựng Thủ đô');
    expect(findCatalogLayer('user-abc')).toBeUndefined();
    expect(findCatalogLayer('')).toBeUndefined();
  });

  it('offers every status for imports, unverified first', () => {
    expect(IMPORT_STATUS_ORDER[0]).toBe('unverified');
    expect([...IMPORT_STATUS_ORDER].sort()).toEqual(Object.keys(LEGAL_STATUS_LABELS).sort());
    expect(IMPORT_TARGET_LAYERS.map((l) => l.id)).toEqual(CATALOG.slice(0, 10).map((l) => l.id));
  });

  it('decides data presence: shipped, then user data, then missing', () => {
    const wards = findCatalogLayer('dia-gioi-xa')!;
    const chung = findCatalogLayer('qh-chung')!;
    expect(dataPresence(wards, [])).toBe('shipped');
    expect(dataPresence(chung, [])).toBe('missing');
    expect(dataPresence(chung, [{ targetLayerId: 'qh-chi-tiet' }])).toBe('missing');
    expect(dataPresence(chung, [{ targetLayerId: null }, { targetLayerId: 'qh-chung' }])).toBe('user');
  });
});
