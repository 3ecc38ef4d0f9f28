// Pure rules of the map view, free of the renderer: overlay renderer ids and
// filters, paint values, the hit list of a click, the basemap key, the error
// filter and the panning limits.
import type { ExpressionSpecification, LayerSpecification } from 'maplibre-gl';
import { HANOI_BOUNDS } from './geometry';
import { archiveSize, type ArchiveBytes } from './pmtilesProtocol';
import type { OverlayHit, OverlaySpec } from './types';

/** Source id of an overlay; its layers add "-fill", "-line" and "-point". */
export const overlaySourceId = (id: string) => `ov-${id}`;
export const LAYER_SUFFIXES = ['-fill', '-line', '-point'] as const;

/** The overlay id a renderer layer id belongs to ("ov-X-fill" → "X"). */
export function overlayIdOfLayer(layerId: string): string {
  return layerId.replace(/^ov-/, '').replace(/-(fill|line|point)$/, '');
}

const geometryMatch = (types: string[]): ExpressionSpecification => ['match', ['geometry-type'], types, true, false];
export const FILL_FILTER = geometryMatch(['Polygon', 'MultiPolygon']);
export const LINE_FILTER = geometryMatch(['LineString', 'MultiLineString', 'Polygon', 'MultiPolygon']);
export const CIRCLE_FILTER = geometryMatch(['Point', 'MultiPoint']);

export const fillOpacity = (spec: Pick<OverlaySpec, 'dashed' | 'opacity'>) => (spec.dashed ? 0.04 : 0.22) * spec.opacity;
export const LINE_WIDTH: ExpressionSpecification = ['interpolate', ['linear'], ['zoom'], 9, 1.2, 15, 3.2];
export const CIRCLE_RADIUS: ExpressionSpecification = ['interpolate', ['linear'], ['zoom'], 10, 3.5, 16, 7];
export const lineDash = (dashed: boolean) => (dashed ? [2, 1.5] : [1, 0]);

/** Colour of the ring around an overlay's points. */
const CIRCLE_STROKE = '#0b1220';

/**
 * The renderer layers of an overlay drawn from source `src`: fill, outline
 * and points, each for its own geometry kinds, in the overlay's colour and look.
 */
export function overlayLayers(
  src: string,
  spec: Pick<OverlaySpec, 'color' | 'opacity' | 'dashed' | 'visible'>,
): [LayerSpecification, LayerSpecification, LayerSpecification] {
  const layout = { visibility: spec.visible ? ('visible' as const) : ('none' as const) };
  return [
    {
      id: `${src}-fill`,
      type: 'fill',
      source: src,
      filter: FILL_FILTER,
      layout,
      // The outline layer draws every edge: the fill's own antialiased edge pass would draw them all again.
      paint: { 'fill-color': spec.color, 'fill-opacity': fillOpacity(spec), 'fill-antialias': false },
    },
    {
      id: `${src}-line`,
      type: 'line',
      source: src,
      filter: LINE_FILTER,
      layout: { ...layout, 'line-join': 'round', 'line-cap': 'round' },
      paint: {
        'line-color': spec.color,
        'line-opacity': spec.opacity,
        'line-width': LINE_WIDTH,
        'line-dasharray': lineDash(spec.dashed),
      },
    },
    {
      id: `${src}-point`,
      type: 'circle',
      source: src,
      filter: CIRCLE_FILTER,
      layout,
      paint: {
        'circle-color': spec.color,
        'circle-opacity': spec.opacity,
        'circle-radius': CIRCLE_RADIUS,
        'circle-stroke-color': CIRCLE_STROKE,
        'circle-stroke-width': 1.5,
      },
    },
  ];
}

/**
 * Renderer tiles of an overlay include what lies this many pixels beyond
 * their edges: enough for the widest outline (3.2 px) and circle (7 px and a
 * 1.5 px stroke) to be drawn whole across tile edges. The renderer's default
 * (128) more than doubles the geometry each 512 px tile holds and draws.
 */
export const OVERLAY_TILE_BUFFER = 16;
/** Above this many features an overlay is dense: simplified harder at low zoom. */
export const DENSE_OVERLAY_FEATURES = 20_000;

/**
 * How the renderer cuts an overlay into tiles. Below the source's last zoom,
 * shapes are simplified within `tolerance` pixels and rings smaller than
 * tolerance² square pixels are left out of that zoom's tiles. A dense layer
 * (a district's parcels) is mostly polygons of a pixel or two at city zoom,
 * hundreds of thousands of them drawn as a blur; leaving out those under
 * 1.5 × 1.5 px keeps the view responsive there, and each parcel appears
 * as soon as it is big enough to be told apart.
 */
export function overlaySourceOptions(featureCount: number): { tolerance: number; buffer: number } {
  return { tolerance: featureCount > DENSE_OVERLAY_FEATURES ? 1.5 : 0.5, buffer: OVERLAY_TILE_BUFFER };
}

/** How far the map may be panned beyond the city box: degrees of longitude, latitude. */
const PAN_MARGIN: [number, number] = [1.2, 1];
const round6 = (v: number) => Math.round(v * 1e6) / 1e6;
export const MAX_BOUNDS: [[number, number], [number, number]] = [
  [round6(HANOI_BOUNDS[0] - PAN_MARGIN[0]), round6(HANOI_BOUNDS[1] - PAN_MARGIN[1])],
  [round6(HANOI_BOUNDS[2] + PAN_MARGIN[0]), round6(HANOI_BOUNDS[3] + PAN_MARGIN[1])],
];

/** Renderer errors that stay silent: network failures, aborts and missing files. */
const SILENT_ERRORS = ['Failed to fetch', 'NetworkError', 'AbortError', '404'];

/** The message of a renderer error that should reach the log, or null when it is filtered out. */
export function reportableError(message: string | undefined | null): string | null {
  if (!message) return null;
  return SILENT_ERRORS.some((s) => message.includes(s)) ? null : message;
}

/** The basemap key: mode, dark flag and offline file size; equal keys never reload. */
export function basemapKey(mode: string, dark: boolean, file: ArchiveBytes | null | undefined): string {
  return `${mode}:${dark ? 'true' : 'false'}:${archiveSize(file)}`;
}

/** A rendered feature as far as the hit list needs it. */
export interface RenderedFeature {
  id?: string | number | null;
  layer: { id: string };
  properties?: Record<string, unknown> | null;
  geometry?: { type: string } | null;
}

/**
 * Turns rendered features (topmost first) into overlay hits: each feature
 * once per overlay, keyed by its id or, without one, by its properties.
 */
export function collectHits(rendered: readonly RenderedFeature[]): OverlayHit[] {
  const hits: OverlayHit[] = [];
  const seen = new Set<string>();
  for (const f of rendered) {
    const overlayId = overlayIdOfLayer(f.layer.id);
    const properties = f.properties ?? {};
    const key = `${overlayId}:${f.id !== undefined && f.id !== null ? String(f.id) : JSON.stringify(properties)}`;
    if (seen.has(key)) continue;
    seen.add(key);
    hits.push({ overlayId, properties, geometryType: f.geometry?.type ?? '' });
  }
  return hits;
}

/** The pin kinds drawn as such; any other kind draws like "exact". */
export function pinKindOf(kind: string): 'exact' | 'approx' | 'unverified' | 'select' {
  return kind === 'approx' || kind === 'unverified' || kind === 'select' ? kind : 'exact';
}
