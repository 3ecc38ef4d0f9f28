import { describe, expect, it } from 'vitest';
import { expression } from '@maplibre/maplibre-gl-style-spec';
import {
  CIRCLE_FILTER,
  CIRCLE_RADIUS,
  DENSE_OVERLAY_FEATURES,
  FILL_FILTER,
  LINE_WIDTH,
  LINE_FILTER,
  MAX_BOUNDS,
  basemapKey,
  collectHits,
  fillOpacity,
  overlayIdOfLayer,
  overlaySourceOptions,
  pinKindOf,
  reportableError,
} from './viewRules';

describe('overlay filters', () => {
  const evaluate = (filter: unknown, type: string) => {
    const compiled = expression.createExpression(filter, { type: 'boolean', 'property-type': 'data-driven', expression: { interpolated: false, parameters: ['zoom', 'feature'] } } as never);
    if (compiled.result !== 'success') throw new Error('bad filter');
    const geometryType = { Point: 1, MultiPoint: 1, LineString: 2, MultiLineString: 2, Polygon: 3, MultiPolygon: 3 }[type];
    return compiled.value.evaluate({ zoom: 12 }, { type: geometryType, properties: {}, geometry: type.startsWith('Multi') ? [[{ x: 0, y: 0 }], [{ x: 9, y: 9 }]] : [[{ x: 0, y: 0 }]] } as never);
  };
  it.each([
    ['Polygon', true, true, false],
    ['MultiPolygon', true, true, false],
    ['LineString', false, true, false],
    ['MultiLineString', false, true, false],
    ['Point', false, false, true],
    ['MultiPoint', false, false, true],
  ])('%s → fill %s, line %s, circle %s', (type, fill, line, circle) => {
    expect(evaluate(FILL_FILTER, type)).toBe(fill);
    expect(evaluate(LINE_FILTER, type)).toBe(line);
    expect(evaluate(CIRCLE_FILTER, type)).toBe(circle);
  });
});

describe('overlay tiling', () => {
  /** The largest output of a zoom interpolation ([…, zoom, value, zoom, value]). */
  const largest = (e: readonly unknown[]) => Math.max(...e.slice(3).filter((_, i) => i % 2 === 1).map(Number));

  it('cuts tiles wide enough for the widest outline and circle to cross tile edges whole', () => {
    const { buffer } = overlaySourceOptions(1);
    expect(buffer).toBeGreaterThanOrEqual(largest(LINE_WIDTH) / 2);
    expect(buffer).toBeGreaterThanOrEqual(largest(CIRCLE_RADIUS) + 1.5);
  });

  it.each([
    [0, 0.5],
    [5_000, 0.5],
    [DENSE_OVERLAY_FEATURES, 0.5],
    [DENSE_OVERLAY_FEATURES + 1, 1.5],
    [200_000, 1.5],
  ])('%i features → simplified within %f px below the last zoom', (count, tolerance) => {
    expect(overlaySourceOptions(count).tolerance).toBe(tolerance);
  });
});

describe('view rules', () => {
  it('widens the city box by 1.2° and 1° for panning', () => {
    expect(MAX_BOUNDS).toEqual([
      [104.08, 19.56],
      [107.22, 22.39],
    ]);
  });

  it.each([
    ['ov-dia-gioi-xa-fill', 'dia-gioi-xa'],
    ['ov-user-abc-line', 'user-abc'],
    ['ov-ref-metro-point', 'ref-metro'],
    ['ov-user-x-fill-fill', 'user-x-fill'],
  ])('layer %s belongs to overlay %s', (layer, overlay) => {
    expect(overlayIdOfLayer(layer)).toBe(overlay);
  });

  it('keys a basemap by mode, theme and file size', () => {
    expect(basemapKey('offline', true, new ArrayBuffer(18488211))).toBe('offline:true:18488211');
    expect(basemapKey('osm', false, null)).toBe('osm:false:0');
    expect(basemapKey('offline', false, new ArrayBuffer(10))).toBe(basemapKey('offline', false, new Uint8Array(10)));
  });

  it.each<[string | undefined, string | null]>([
    ['', null],
    [undefined, null],
    ['Failed to fetch', null],
    ['TypeError: NetworkError when attempting to fetch resource.', null],
    ['AbortError: The user aborted a request.', null],
    ['AJAXError: Not Found (404): http://x/fonts/a/0-255.pbf', null],
    ['failed to fetch', 'failed to fetch'],
    ['Unimplemented type: 3', 'Unimplemented type: 3'],
    ['Invalid PMTiles protocol URL', 'Invalid PMTiles protocol URL'],
  ])('error %j → %j', (message, reported) => {
    expect(reportableError(message)).toBe(reported);
  });

  it('lightens dashed fills', () => {
    expect(fillOpacity({ dashed: false, opacity: 1 })).toBeCloseTo(0.22);
    expect(fillOpacity({ dashed: true, opacity: 0.5 })).toBeCloseTo(0.02);
  });

  it('maps unknown pin kinds to "exact"', () => {
    expect(['exact', 'approx', 'unverified', 'select', 'other', ''].map(pinKindOf)).toEqual([
      'exact',
      'approx',
      'unverified',
      'select',
      'exact',
      'exact',
    ]);
  });
});

describe('collectHits', () => {
  const f = (layer: string, id: number | undefined, properties: Record<string, unknown> | null, type = 'Polygon') => ({
    id,
    layer: { id: layer },
    properties,
    geometry: { type },
  });
  it('reports a polygon hit by fill and outline once, topmost first', () => {
    expect(
      collectHits([
        f('ov-a-line', 1, { name: 'A' }),
        f('ov-a-fill', 1, { name: 'A' }),
        f('ov-b-fill', 1, { name: 'B' }),
        f('ov-a-point', 2, { name: 'P' }, 'Point'),
      ]),
    ).toEqual([
      { overlayId: 'a', properties: { name: 'A' }, geometryType: 'Polygon' },
      { overlayId: 'b', properties: { name: 'B' }, geometryType: 'Polygon' },
      { overlayId: 'a', properties: { name: 'P' }, geometryType: 'Point' },
    ]);
  });
  it('falls back to the properties when a feature has no id', () => {
    const hits = collectHits([
      f('ov-a-line', undefined, { n: 1 }),
      f('ov-a-fill', undefined, { n: 1 }),
      f('ov-a-fill', undefined, { n: 2 }),
      f('ov-a-fill', undefined, null),
      f('ov-a-line', undefined, null),
    ]);
    expect(hits.map((h) => h.properties)).toEqual([{ n: 1 }, { n: 2 }, {}]);
  });
  it('is empty for nothing rendered', () => {
    expect(collectHits([])).toEqual([]);
  });
});
