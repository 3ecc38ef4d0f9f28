// The floor of the map's start: a bare page with the same renderer, the same
// offline style and the same archive as the application, and nothing else.
// It starts the renderer as the application does (tile workers, no label fade
// on the first view), reads the whole archive, shows it at the configured zoom over the centre
// and records when the style loaded and when the map was first idle (from
// navigation start) in `window.__benchMarks`. The zoom comes from "?z=" or,
// inside the desktop host, from `window.__benchConfig` set by the driver.
import * as maplibregl from 'maplibre-gl';
import 'maplibre-gl/dist/maplibre-gl.css';
import workerAssetUrl from 'maplibre-gl/dist/maplibre-gl-worker.mjs?url';
import { PMTILES_SCHEME, PmtilesProtocol } from '../../pmtilesProtocol';
import { offlineStyle } from '../../styles';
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

maplibregl.setWorkerUrl(new URL(workerAssetUrl, location.href).href);
// The application's tile workers, and its first view without label fades.
maplibregl.setWorkerCount(tileWorkerCount(navigator.hardwareConcurrency));
const protocol = new PmtilesProtocol();
maplibregl.addProtocol(PMTILES_SCHEME, protocol.handle as Parameters<typeof maplibregl.addProtocol>[1]);

const body = await (await fetch('/packs/hanoi-basemap.pmtiles')).arrayBuffer();
marks.archiveRead = performance.now();
const name = `hanoi-${body.byteLength}.pmtiles`;
protocol.add(name, body);
const map = new maplibregl.Map({
  container: 'map',
  style: offlineStyle(`${PMTILES_SCHEME}://${name}`, dark, location.origin, '/'),
  center: DEFAULT_CENTER,
  zoom,
  fadeDuration: 0,
  attributionControl: false,
});
w.__benchMap = map;
marks.mapCreated = performance.now();
map.once('style.load', () => (marks.styleLoaded = performance.now()));
map.once('idle', () => {
  marks.firstIdle = performance.now();
  document.title = 'floor idle';
});
