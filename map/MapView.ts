// The one map of the application, over MapLibre GL JS: basemap switching,
// GeoJSON overlays re-created after every style change, the location pin,
// camera moves that honour the reduced-motion flag, click hit-testing and
// locating the device. The only module that knows the renderer.
import * as maplibregl from 'maplibre-gl';
import type {
  GeoJSONSource,
  LngLat,
  Map as MaplibreMap,
  MapGeoJSONFeature,
  PointLike,
  StyleSpecification,
} from 'maplibre-gl';
import 'maplibre-gl/dist/maplibre-gl.css';
import workerAssetUrl from 'maplibre-gl/dist/maplibre-gl-worker.mjs?url';
import blobLoaderUrl from './overlayBlobLoader.mjs?url';
import './map.css';
import { locateFailureReason } from '../app/failure';
import { DEFAULT_CENTER, type BBox } from './geometry';
import { PMTILES_SCHEME, PmtilesProtocol, archiveSize, type ArchiveBytes } from './pmtilesProtocol';
import {
  LAYER_SUFFIXES,
  MAX_BOUNDS,
  basemapKey,
  collectHits,
  overlaySourceId,
  overlayLayers,
  overlaySourceOptions,
  pinKindOf,
  reportableError,
} from './viewRules';
import { offlineStyle, osmRasterStyle, vectorStyleUrl } from './styles';
import { OnlineBasemapWatch } from './onlineWatch';
import { tileWorkerCount } from './rendererOptions';
import { RENDERER_LOCALE } from './rendererLocale';
import type { EffectiveBasemap, LocateSuccess, MapClick, MapViewOptions, OverlaySpec, PinKind } from './types';

export type {
  BasemapMode,
  EffectiveBasemap,
  LocateSuccess,
  MapClick,
  MapViewOptions,
  OverlayHit,
  OverlaySpec,
  PinKind,
} from './types';
export { PIN_KINDS } from './types';
export { CIRCLE_FILTER, FILL_FILTER, LINE_FILTER, MAX_BOUNDS } from './viewRules';

// The renderer finds its worker script next to its own module only on http(s)
// pages; the desktop host serves the page from a custom scheme, so the worker
// file is emitted as an asset of its own and named explicitly.
let workerUrlSet = false;
function ensureWorkerUrl(): void {
  if (workerUrlSet) return;
  workerUrlSet = true;
  maplibregl.setWorkerUrl(new URL(workerAssetUrl, location.href).href);
  maplibregl.setWorkerCount(tileWorkerCount(typeof navigator === 'undefined' ? undefined : navigator.hardwareConcurrency));
  registerBlobOverlays();
}

// Overlays given as a Blob of JSON text reach the renderer as an address of
// the scheme below wrapping the Blob's object URL. The renderer's workers
// load a small script that fetches and parses such addresses themselves, so
// a collection of tens of megabytes never crosses the page's thread. Until
// that script has loaded, a worker hands the request to the page, which
// answers it with the same steps (correct, only slower).
const BLOB_SCHEME = 'ordavia-blob';
const blobUrls = new WeakMap<Blob, string>();
/**
 * Settles once every worker has the loader (or could not load it). A Blob
 * overlay is given to the renderer only then: a map drawing a stored layer
 * together with its first basemap would otherwise have the page parse the
 * layer and copy it to a worker, seconds of a blocked page for a large one.
 */
let blobLoaderReady: Promise<void> = Promise.resolve();
let blobLoaderSettled = true;

function registerBlobOverlays(): void {
  maplibregl.addProtocol(BLOB_SCHEME, async (params) => {
    const url = decodeURIComponent(params.url.slice(params.url.indexOf('/', BLOB_SCHEME.length + 3) + 1));
    const response = await fetch(url);
    if (!response.ok) throw new Error('Không đọc được lớp.');
    return { data: await response.json() };
  });
  blobLoaderSettled = false;
  blobLoaderReady = maplibregl
    .importScriptInWorkers(new URL(blobLoaderUrl, location.href).href)
    .catch(() => {})
    .then(() => {
      blobLoaderSettled = true;
      performance.mark('ordavia:overlay-reader');
    });
}

/** The renderer's address of a Blob overlay (one object URL per Blob). */
function blobOverlayUrl(blob: Blob): string {
  let url = blobUrls.get(blob);
  if (!url) {
    url = `${BLOB_SCHEME}://layer/${encodeURIComponent(URL.createObjectURL(blob))}`;
    blobUrls.set(blob, url);
  }
  return url;
}

/** Lets the object URL of a Blob no overlay uses any more go. */
function releaseBlobOverlay(blob: Blob): void {
  const url = blobUrls.get(blob);
  if (!url) return;
  blobUrls.delete(blob);
  URL.revokeObjectURL(decodeURIComponent(url.slice(url.indexOf('/', BLOB_SCHEME.length + 3) + 1)));
}

/** Number of features of an overlay (a Blob's as its spec tells). */
function featureCount(spec: OverlaySpec): number {
  return spec.data instanceof Blob ? (spec.featureCount ?? 0) : spec.data.features.length;
}

/** What the renderer's GeoJSON source takes for an overlay's data. */
function sourceData(spec: OverlaySpec): GeoJSON.FeatureCollection | string {
  return spec.data instanceof Blob ? blobOverlayUrl(spec.data) : (spec.data as GeoJSON.FeatureCollection);
}

// One protocol handler for the application, registered with the renderer on
// the first offline basemap.
let protocol: PmtilesProtocol | null = null;
function pmtilesProtocol(): PmtilesProtocol {
  if (!protocol) {
    const handler = new PmtilesProtocol((m) => console.error(`[map] ${m}`));
    maplibregl.addProtocol(PMTILES_SCHEME, handler.handle as Parameters<typeof maplibregl.addProtocol>[1]);
    protocol = handler;
  }
  return protocol;
}

interface Pin {
  marker: maplibregl.Marker;
  element: HTMLDivElement;
}

export class MapView {
  readonly map: MaplibreMap;
  readonly opts: MapViewOptions;
  readonly overlays = new Map<string, OverlaySpec>();
  readonly order: string[] = [];
  marker: Pin | null = null;
  reducedMotion: boolean;
  basemapKey = '';
  /** True between a completed style load and the next style replacement. */
  #styleReady = false;
  /** Called at the next renderer idle once a basemap style has loaded (`onceBasemapIdle`). */
  #idleWaiters: Array<() => void> = [];
  /** Blob overlays are held until the workers' loader has settled (see `blobLoaderReady`). */
  #waitingForLoader = false;
  #destroyed = false;
  /** Label fade time chosen at creation. */
  readonly #fadeMs: number;
  /** Watches the online basemap last applied until it proves to work or to fail. */
  #watch: { mode: EffectiveBasemap; watch: OnlineBasemapWatch; timer?: ReturnType<typeof setTimeout> } | null = null;

  constructor(opts: MapViewOptions) {
    ensureWorkerUrl();
    this.opts = opts;
    this.reducedMotion = opts.reducedMotion;
    this.#fadeMs = opts.reducedMotion ? 0 : 200;
    // The renderer gets an element of its own that fills the container, so
    // that its style sheet (which makes its root relatively positioned) never
    // changes how the container itself is laid out.
    const surface = document.createElement('div');
    surface.className = 'ordavia-map';
    opts.container.append(surface);
    // No basemap until `setBasemap` or `holdBasemap` names one: a placeholder
    // style would only set up sources and ask for tiles that are then dropped.
    this.basemapKey = HOLD_KEY;
    this.map = new maplibregl.Map({
      container: surface,
      style: EMPTY_STYLE,
      center: DEFAULT_CENTER,
      zoom: 11,
      maxBounds: MAX_BOUNDS,
      pixelRatio: opts.pixelRatio,
      fadeDuration: this.#fadeMs,
      attributionControl: false,
      dragRotate: false,
      pitchWithRotate: false,
      touchPitch: false,
      maxTileCacheZoomLevels: 3,
      locale: { ...RENDERER_LOCALE },
    });
    performance.mark('ordavia:map');
    this.map.touchZoomRotate.disableRotation();
    this.map.keyboard.disableRotation();

    this.map.addControl(new maplibregl.AttributionControl({ compact: true }), 'top-left');
    this.map.addControl(new maplibregl.NavigationControl({ showCompass: false }), 'bottom-right');
    this.map.addControl(new maplibregl.ScaleControl({ unit: 'metric' }), 'bottom-left');

    this.map.on('style.load', () => {
      performance.mark('ordavia:style');
      this.#styleReady = true;
      this.#preloadGlyphs();
      this.#judge((w) => w.styleLoaded(performance.now()));
      this.restoreOverlays();
    });
    this.map.on('click', (e) => this.handleClick(e.point, e.lngLat));
    this.map.on('error', (e) => {
      const event = e as { error?: { message?: string }; sourceId?: string };
      if (event.sourceId !== undefined) {
        if (!isOverlaySource(event.sourceId)) this.#judge((w) => w.tileFailed(performance.now()));
      } else if (!this.#styleReady) {
        // Before the style has loaded, an error without a source is the style document's.
        this.#judge((w) => w.styleFailed());
      }
      const message = reportableError(event.error?.message ?? '');
      if (message !== null) this.opts.onError?.(message);
    });
    this.map.on('idle', () => {
      if (!this.#styleReady || !this.basemapKey || this.basemapKey === HOLD_KEY) return;
      this.#setFade(this.#fadeMs);
      if (this.#idleWaiters.length === 0) return;
      const waiters = this.#idleWaiters;
      this.#idleWaiters = [];
      for (const fn of waiters) fn();
    });
    this.map.on('sourcedata', (e) => {
      // Each time an overlay's source has loaded its data, on the page's timeline.
      if (isOverlaySource(e.sourceId) && (e as { sourceDataType?: string }).sourceDataType === 'metadata') {
        performance.mark(`ordavia:overlay-data:${e.sourceId}`);
      }
      const tile = (e as { tile?: { state?: string } }).tile;
      if (tile?.state === 'loaded' && !isOverlaySource(e.sourceId)) this.#judge((w) => w.tileLoaded());
    });
  }

  /** Sets the renderer's label fade time (a field it reads at every placement). */
  #setFade(ms: number): void {
    const map = this.map as unknown as { _fadeDuration?: number };
    if (typeof map._fadeDuration === 'number') map._fadeDuration = ms;
  }

  /**
   * Starts loading the glyph ranges Vietnamese labels use as soon as a style
   * with glyphs has loaded. The renderer otherwise asks for them only once
   * its worker has parsed the first tiles and met their labels, and lays the
   * labels out only after they arrived: a second wait after the tiles.
   */
  #preloadGlyphs(): void {
    const style = this.map.style as unknown as {
      stylesheet?: { glyphs?: string };
      glyphManager?: { getGlyphs?: (g: Record<string, Record<string, string[]>>) => Promise<unknown> };
    };
    const manager = style?.glyphManager;
    if (!this.basemapKey.startsWith('offline:') || !style?.stylesheet?.glyphs || typeof manager?.getGlyphs !== 'function') return;
    manager.getGlyphs(glyphPreload()).catch(() => {});
  }

  /** Feeds the online basemap's watch and acts on its verdict. */
  #judge(step: (watch: OnlineBasemapWatch) => unknown): void {
    const current = this.#watch;
    if (!current) return;
    step(current.watch);
    clearTimeout(current.timer);
    const verdict = current.watch.check(performance.now());
    if (verdict === 'pending') {
      current.timer = setTimeout(() => this.#judge(() => {}), current.watch.nextCheckIn(performance.now()) ?? 0);
      return;
    }
    this.#watch = null;
    if (verdict === 'failed') this.opts.onOnlineFailure?.(current.mode);
  }

  #stopWatch(): void {
    clearTimeout(this.#watch?.timer);
    this.#watch = null;
  }

  /** True once the current style document has loaded (until the next basemap change). */
  get styleLoaded(): boolean {
    return this.#styleReady;
  }

  /** Sets the renderer's pixel ratio when it differs. */
  setPixelRatio(ratio: number): void {
    if (this.map.getPixelRatio() !== ratio) this.map.setPixelRatio(ratio);
  }

  /** Later camera moves run instantly while true. */
  setReducedMotion(flag: boolean): void {
    this.reducedMotion = flag;
    this.marker?.element.classList.toggle('still', flag);
  }

  /**
   * Applies the basemap for an effective mode, the theme and the offline
   * archive. Reloads only when mode, theme or the archive's size change.
   */
  setBasemap(mode: EffectiveBasemap | string, dark: boolean, file: ArchiveBytes | null): void {
    const key = basemapKey(mode, dark, file);
    if (key === this.basemapKey) return;
    this.basemapKey = key;
    let style: StyleSpecification | string;
    if (mode === 'offline' && file) {
      const name = `hanoi-${archiveSize(file)}.pmtiles`;
      pmtilesProtocol().add(name, file);
      style = offlineStyle(`${PMTILES_SCHEME}://${name}`, dark, location.origin, '/');
    } else if (mode === 'vector') {
      style = vectorStyleUrl(dark);
    } else {
      style = osmRasterStyle();
    }
    this.#styleReady = false;
    this.#stopWatch();
    // A new basemap shows its labels as soon as they are placed: fading them
    // in costs a run of full redraws before the map is first idle. The fade
    // comes back at that idle, for labels that appear while moving.
    this.#setFade(0);
    if (mode === 'vector' || mode === 'osm') {
      this.#watch = { mode, watch: new OnlineBasemapWatch(performance.now()) };
      this.#judge(() => {});
    }
    performance.mark(`ordavia:basemap:${mode}`);
    this.map.setStyle(style, { diff: false });
  }

  /**
   * Draws no basemap until the next `setBasemap` (the background only): for
   * the moments where the basemap is not known yet, so that no style and no
   * tiles are loaded only to be replaced.
   */
  holdBasemap(): void {
    if (this.basemapKey === HOLD_KEY) return;
    this.basemapKey = HOLD_KEY;
    this.#styleReady = false;
    this.#stopWatch();
    this.map.setStyle(EMPTY_STYLE, { diff: false });
  }

  /** Runs `fn` once the map is first idle with a basemap drawn (after `setBasemap`, not while held). */
  onceBasemapIdle(fn: () => void): void {
    this.#idleWaiters.push(fn);
  }

  /**
   * Runs `fn` once every overlay set so far is drawn (its source loaded, none
   * held) and the renderer is idle: at once when that is so now, else at a
   * later idle. Returns the cancel.
   */
  onceOverlaysDrawn(fn: () => void): () => void {
    const drawn = () =>
      this.#styleReady &&
      this.map.loaded() &&
      this.order.every((id) => !!this.map.getSource(overlaySourceId(id)) && this.map.isSourceLoaded(overlaySourceId(id)));
    const check = () => {
      if (this.#destroyed || !drawn()) return;
      this.map.off('idle', check);
      fn();
    };
    this.map.on('idle', check);
    check();
    return () => this.map.off('idle', check);
  }

  /** Forgets the basemap last applied, so that the next `setBasemap` loads its style again (a retry). */
  forgetBasemap(): void {
    this.basemapKey = '';
  }

  /** Creates or updates an overlay. */
  setOverlay(spec: OverlaySpec): void {
    if (!this.overlays.has(spec.id)) this.order.push(spec.id);
    const previous = this.overlays.get(spec.id);
    this.overlays.set(spec.id, spec);
    if (!this.#styleReady) return;
    const source = this.map.getSource(overlaySourceId(spec.id)) as GeoJSONSource | undefined;
    if (!source) {
      if (this.#loaderReadyFor(spec)) this.#addOverlayLayers(spec);
      return;
    }
    // The tiling options stay those the source was made with.
    if (!previous || previous.data !== spec.data) source.setData(sourceData(spec));
    this.#applyPaint(spec);
  }

  /** Deletes an overlay and its renderer objects. */
  removeOverlay(id: string): void {
    const data = this.overlays.get(id)?.data;
    this.overlays.delete(id);
    if (data instanceof Blob) releaseBlobOverlay(data);
    const at = this.order.indexOf(id);
    if (at >= 0) this.order.splice(at, 1);
    this.#removeOverlayLayers(id);
  }

  #removeOverlayLayers(id: string): void {
    try {
      for (const suffix of LAYER_SUFFIXES) {
        const layer = overlaySourceId(id) + suffix;
        if (this.map.getLayer(layer)) this.map.removeLayer(layer);
      }
      if (this.map.getSource(overlaySourceId(id))) this.map.removeSource(overlaySourceId(id));
    } catch {
      // A style still loading holds none of them yet.
    }
  }

  /** Re-creates every stored overlay missing from the current style, in first-set order. */
  restoreOverlays(): void {
    for (const id of this.order) {
      const spec = this.overlays.get(id);
      if (spec && !this.map.getSource(overlaySourceId(id)) && this.#loaderReadyFor(spec)) this.#addOverlayLayers(spec);
    }
  }

  /** True when the renderer can take this overlay now; otherwise the overlays are restored once it can. */
  #loaderReadyFor(spec: OverlaySpec): boolean {
    if (blobLoaderSettled || !(spec.data instanceof Blob)) return true;
    if (!this.#waitingForLoader) {
      this.#waitingForLoader = true;
      void blobLoaderReady.then(() => {
        this.#waitingForLoader = false;
        if (this.#styleReady && !this.#destroyed) this.restoreOverlays();
      });
    }
    return false;
  }

  /** The lowest renderer layer of the overlays set after this one and already drawn (an overlay held for a while goes under them). */
  #layerAbove(id: string): string | undefined {
    for (const later of this.order.slice(this.order.indexOf(id) + 1)) {
      const src = overlaySourceId(later);
      for (const suffix of LAYER_SUFFIXES) if (this.map.getLayer(src + suffix)) return src + suffix;
    }
    return undefined;
  }

  #addOverlayLayers(spec: OverlaySpec): void {
    const src = overlaySourceId(spec.id);
    const above = this.#layerAbove(spec.id);
    performance.mark(`ordavia:overlay-set:${src}`);
    // Labels placed while the overlay's tiles arrive show at once, as with a
    // new basemap: each fading frame would draw the whole overlay again. The
    // fade comes back at the next idle.
    this.#setFade(0);
    try {
      this.map.addSource(src, { type: 'geojson', data: sourceData(spec), ...overlaySourceOptions(featureCount(spec)) });
      for (const layer of overlayLayers(src, spec)) this.map.addLayer(layer, above);
    } catch {
      // A source or layer the renderer refuses is left as far as it got.
    }
  }

  /** Brings the overlay's renderer layers to its colour and look (the renderer skips values it already has). */
  #applyPaint(spec: OverlaySpec): void {
    for (const layer of overlayLayers(overlaySourceId(spec.id), spec)) {
      if (!this.map.getLayer(layer.id)) continue;
      this.map.setLayoutProperty(layer.id, 'visibility', layer.layout?.visibility);
      type Paint = Parameters<MaplibreMap['setPaintProperty']>;
      const paint = Object.entries(layer.paint ?? {}) as [Paint[1], Paint[2]][];
      for (const [name, value] of paint) this.map.setPaintProperty(layer.id, name, value);
    }
  }

  /** Reports the overlay features in a 12 × 12 px square around a screen point. */
  handleClick(point: { x: number; y: number }, lngLat: LngLat | { lng: number; lat: number }): void {
    const layers: string[] = [];
    for (const id of this.order) {
      // A hidden overlay never hits, also before the renderer has drawn the change.
      const spec = this.overlays.get(id);
      if (!spec?.visible || spec.clickHits === false) continue;
      for (const suffix of LAYER_SUFFIXES) {
        const layer = overlaySourceId(id) + suffix;
        if (this.map.getLayer(layer)) layers.push(layer);
      }
    }
    let features: MapClick['features'] = [];
    if (layers.length > 0) {
      const box: [PointLike, PointLike] = [
        [point.x - 6, point.y - 6],
        [point.x + 6, point.y + 6],
      ];
      let rendered: MapGeoJSONFeature[] = [];
      try {
        rendered = this.map.queryRenderedFeatures(box, { layers });
      } catch {
        rendered = [];
      }
      features = collectHits(rendered);
    }
    const click: MapClick = { lngLat: [lngLat.lng, lngLat.lat], features };
    this.opts.onClick(click);
  }

  /** Moves the camera to a centre ([lon, lat]); instant under reduced motion. */
  flyTo(center: [number, number], zoom = 16): void {
    if (this.reducedMotion) this.map.jumpTo({ center, zoom });
    else this.map.flyTo({ center, zoom, speed: 1.6, curve: 1.3, essential: true });
  }

  /** Fits a box with 60 px padding; instant under reduced motion. */
  fitBounds(box: BBox, maxZoom = 17): void {
    const bounds: [[number, number], [number, number]] = [
      [box[0], box[1]],
      [box[2], box[3]],
    ];
    if (this.reducedMotion) this.map.fitBounds(bounds, { padding: 60, maxZoom, animate: false });
    else this.map.fitBounds(bounds, { padding: 60, maxZoom, duration: 900, essential: true });
  }

  /** Shows the single pin at a position, replaying its drop. */
  showPin(position: [number, number], kind: PinKind | string): void {
    if (!this.marker) {
      const element = createPinElement();
      const marker = new maplibregl.Marker({ element, anchor: 'bottom' });
      this.marker = { marker, element };
    }
    const { marker, element } = this.marker;
    element.dataset.kind = pinKindOf(kind);
    element.classList.toggle('still', this.reducedMotion);
    // Restart the drop: drop the class, force a style flush, put it back.
    element.classList.remove('dropping');
    void element.offsetWidth;
    element.classList.add('dropping');
    marker.setLngLat(position).addTo(this.map);
  }

  /** Takes the pin off the map, if it is there. */
  clearPin(): void {
    this.marker?.marker.remove();
  }

  /** Finds the device once, flies there and shows an "exact" pin. */
  locate(onFailure: (message: string) => void, onSuccess?: LocateSuccess): void {
    const geo = typeof navigator !== 'undefined' ? navigator.geolocation : undefined;
    if (!geo) {
      onFailure('Thiết bị không hỗ trợ định vị.');
      return;
    }
    geo.getCurrentPosition(
      (pos) => {
        const position: [number, number] = [pos.coords.longitude, pos.coords.latitude];
        this.flyTo(position, 16);
        this.showPin(position, 'exact');
        onSuccess?.(position, pos.coords.accuracy);
      },
      (err) => {
        if (err.code === err.PERMISSION_DENIED) onFailure('Bạn chưa cho phép truy cập vị trí.');
        else onFailure('Không định vị được: ' + locateFailureReason(err.code));
      },
      { enableHighAccuracy: true, timeout: 15000, maximumAge: 60000 },
    );
  }

  /** Tells the renderer its area changed size. */
  resize(): void {
    this.map.resize();
  }

  /** Releases the renderer. */
  destroy(): void {
    this.#destroyed = true;
    this.#stopWatch();
    this.marker?.marker.remove();
    const surface = this.map.getContainer();
    this.map.remove();
    surface.remove();
  }
}

/**
 * One character of each glyph range the offline style's first view at the
 * default zoom asks for, per font stack: Latin with the Vietnamese letters
 * (0-255, 256-511, 7680-7935), the range of the combining tone marks (768-1023,
 * named by a letter drawn from that range) and punctuation (8192-8447) in
 * regular text; the first two in medium text; 0-255 in italic. Other ranges
 * load when a label needs them, as before.
 */
export function glyphPreload(): Record<string, Record<string, string[]>> {
  return {
    'Noto Sans Regular': { default: ['a', 'ă', 'α', 'ạ', '–'] },
    'Noto Sans Medium': { default: ['a', 'ă'] },
    'Noto Sans Italic': { default: ['a'] },
  };
}

/** The basemap key while no basemap is drawn (`holdBasemap`); never a key of `setBasemap`. */
const HOLD_KEY = 'hold';
/** A style without sources or layers: only the background shows. */
const EMPTY_STYLE: StyleSpecification = { version: 8, sources: {}, layers: [] };

const isOverlaySource = (id: string | undefined) => id !== undefined && id.startsWith('ov-');

/** The pin: a 30 × 40 box with ring, head and dot; it never takes pointer input. */
function createPinElement(): HTMLDivElement {
  const element = document.createElement('div');
  element.className = 'ordavia-pin';
  element.setAttribute('aria-hidden', 'true');
  const ring = document.createElement('div');
  ring.className = 'ordavia-pin-ring';
  const body = document.createElement('div');
  body.className = 'ordavia-pin-body';
  const head = document.createElement('div');
  head.className = 'ordavia-pin-head';
  const dot = document.createElement('div');
  dot.className = 'ordavia-pin-dot';
  body.append(head, dot);
  element.append(ring, body);
  return element;
}
