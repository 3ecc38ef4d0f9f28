// The floor of the map's start: a bare page with the same renderer, the same
// offline style and the same archive as the application, and nothing else.
// It starts the renderer as the application does (tile workers, no label fade
// on the first view), reads the whole archive, shows it at the configured zoom over the centre
// and records when the style loaded and when the map was first idle (from
// navigation start) in `window.__benchMarks`. The zoom comes from "?z=" or,
// inside the desktop host, from `window.__benchConfig` set by the driver.
//
// With "?overlay=<address>&features=<n>" it is instead the floor of a map
// drawing a large user layer: the online raster style (whose tiles the
// benchmark does not serve), the application's reader in the tile workers,
// and the layer's map copy at that address drawn as the application draws
// an overlay. The first idle then waits for the overlay, and the marks add
// when it was given to the renderer and when its data had loaded.
import * as maplibregl from 'maplibre-gl';
import 'maplibre-gl/dist/maplibre-gl.css';
import workerAssetUrl from 'maplibre-gl/dist/maplibre-gl-worker.mjs?url';
import { PMTILES_SCHEME, PmtilesProtocol } from '../../pmtilesProtocol';
import blobLoaderUrl from '../../overlayBlobLoader.mjs?url';
import { offlineStyle, osmRasterStyle } from '../../styles';
import { overlayLayers, overlaySourceOptions } from '../../viewRules';
import { DEFAULT_CENTER } from '../../geometry';
import { tileWorkerCount } from '../../rendererOptions';

interface BenchWindow {
  __benchConfig?: { zoom?: number; dark?: boolean };
  __benchMarks?: Record<string, number>;
  __benchMap?: maplibregl.Map;
}
const w = window as unknown as BenchWindow;
const query = new URLSearchParams(location.search);
const zoom = Number(query.get('z') ?? w.__benchConfig?.zoom ?? 11);
const dark = (query.get('dark') ?? String(w.__benchConfig?.dark ?? false)) === 'true';
const marks = (w.__benchMarks ??= {});
const overlay = query.get('overlay');

maplibregl.setWorkerUrl(new URL(workerAssetUrl, location.href).href);
// The application's tile workers, and its first view without label fades.
maplibregl.setWorkerCount(tileWorkerCount(navigator.hardwareConcurrency));
const protocol = new PmtilesProtocol();
maplibregl.addProtocol(PMTILES_SCHEME, protocol.handle as Parameters<typeof maplibregl.addProtocol>[1]);

let style: maplibregl.StyleSpecification;
let readerReady: Promise<unknown> = Promise.resolve();
if (overlay) {
  style = osmRasterStyle();
  readerReady = maplibregl.importScriptInWorkers(new URL(blobLoaderUrl, location.href).href);
} else {
  const body = await (await fetch('/packs/hanoi-basemap.pmtiles')).arrayBuffer();
  marks.archiveRead = performance.now();
  const name = `hanoi-${body.byteLength}.pmtiles`;
  protocol.add(name, body);
  style = offlineStyle(`${PMTILES_SCHEME}://${name}`, dark, location.origin, '/');
}
const map = new maplibregl.Map({
  container: 'map',
  style,
  center: DEFAULT_CENTER,
  zoom,
  fadeDuration: 0,
  attributionControl: false,
});
w.__benchMap = map;
marks.mapCreated = performance.now();
map.once('style.load', () => (marks.styleLoaded = performance.now()));
if (overlay) {
  const src = 'ov-floor';
  map.once('style.load', async () => {
    await readerReady;
    marks.overlaySet = performance.now();
    map.addSource(src, {
      type: 'geojson',
      data: `ordavia-blob://layer/${encodeURIComponent(new URL(overlay, location.href).href)}`,
      ...overlaySourceOptions(Number(query.get('features') ?? 0)),
    });
    for (const layer of overlayLayers(src, { color: '#f97316', opacity: 1, dashed: false, visible: true })) map.addLayer(layer);
    map.on('sourcedata', (e) => {
      if (e.sourceId === src && (e as { sourceDataType?: string }).sourceDataType === 'metadata') marks.overlayData ??= performance.now();
    });
    const idle = () => {
      if (!map.isSourceLoaded(src)) return;
      map.off('idle', idle);
      marks.firstIdle = performance.now();
      document.title = 'floor idle';
    };
    map.on('idle', idle);
  });
} else {
  map.once('idle', () => {
    marks.firstIdle = performance.now();
    document.title = 'floor idle';
  });
}
