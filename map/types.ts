// The shapes the rest of the application uses to talk to the map view:
// overlays, clicks and their hits, pin kinds. Kept free of the renderer so
// that panels and pure logic can import them anywhere (also in node tests).
import type { FeatureCollection, Geometry } from 'geojson';

/** A GeoJSON layer drawn above whatever basemap is shown. */
export interface OverlaySpec {
  /** Catalog layer id (e.g. "dia-gioi-xa") or "user-" + a user layer id. */
  id: string;
  /** Hex colour used for fill, outline and circles, e.g. "#a78bfa". */
  color: string;
  /**
   * Normalised features (every feature has an id; geometry may be null), or
   * a Blob holding such a collection as JSON text, which the renderer reads
   * and parses away from the page.
   */
  data: FeatureCollection<Geometry | null> | Blob;
  /** Number of features of a Blob's collection (how densely the renderer is to draw it). */
  featureCount?: number;
  visible: boolean;
  /** Opacity multiplier, 0 to 1. */
  opacity: number;
  /** Dashed outlines and a much lighter fill (boundaries, unverified user data). */
  dashed: boolean;
  /**
   * False: a click never lists this overlay's features (`MapClick.features`),
   * for overlays whose drawn copy carries no properties and whose features
   * are found by an index of their own. Asking the renderer for them would
   * only load the drawn shapes under the click for nothing.
   */
  clickHits?: boolean;
}

/** One overlay feature under a click. */
export interface OverlayHit {
  overlayId: string;
  /** Properties as the renderer returns them ({} when the feature has none). */
  properties: Record<string, unknown>;
  /** GeoJSON geometry type of the rendered feature. */
  geometryType: string;
}

/** What a click on the map reports. */
export interface MapClick {
  /** [longitude, latitude] in WGS84 degrees. */
  lngLat: [number, number];
  /** Overlay features under the click, topmost first, each once. */
  features: OverlayHit[];
}

/** How the pin is drawn; any other text draws like "exact". */
export type PinKind = 'exact' | 'approx' | 'unverified' | 'select';

export const PIN_KINDS: readonly PinKind[] = ['exact', 'approx', 'unverified', 'select'];

/** Effective basemap after resolution (what `setBasemap` applies). */
export type EffectiveBasemap = 'vector' | 'osm' | 'offline';

/** The basemap setting's values. */
export type BasemapMode = 'auto' | EffectiveBasemap;

/** Creation options of the map view. */
export interface MapViewOptions {
  container: HTMLElement;
  pixelRatio: number;
  reducedMotion: boolean;
  onClick: (click: MapClick) => void;
  onError?: (message: string) => void;
  /**
   * Called once per online basemap ("vector", "osm") whose style or tiles
   * could not be loaded (see onlineWatch.ts); the map keeps that style.
   */
  onOnlineFailure?: (mode: EffectiveBasemap) => void;
  /** The position of a point ([longitude, latitude]) in the user's grid, for the measuring tool's list. */
  describePosition?: (position: [number, number]) => Promise<string>;
}

/** Success of `locate`: position and accuracy in metres. */
export type LocateSuccess = (position: [number, number], accuracyM: number) => void;
