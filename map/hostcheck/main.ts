// A page for the desktop host alone: the offline basemap at zoom 14 over the
// city centre, light on the first run and dark on the next (the choice is
// kept in the page's storage). When the map is first idle it downloads a
// report: timings from navigation start, placed labels, resource requests and
// renderer errors. The outside driver then photographs the window.
import { getWorkerUrl } from 'maplibre-gl';
import { MapView } from '../MapView';
import { DEFAULT_CENTER } from '../geometry';

const KEY = 'ordavia.mapCheck';
const dark = localStorage.getItem(KEY) === 'dark';
localStorage.setItem(KEY, dark ? 'light' : 'dark');
const flavour = dark ? 'dark' : 'light';

function download(name: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
}

const errors: string[] = [];
const marks: Record<string, number> = {};
let reported = false;
// A map that never settles still reports what it reached.
setTimeout(() => {
  if (reported) return;
  reported = true;
  download(`ordavia-mapcheck-${flavour}.json`, JSON.stringify({ flavour, timedOut: true, marks, errors, origin: location.origin }));
}, 120_000);
const view = new MapView({
  container: document.getElementById('map')!,
  pixelRatio: 1,
  reducedMotion: true,
  onClick: () => {},
  onError: (m) => errors.push(m),
});
marks.mapCreated = performance.now();
const body = await (await fetch('/packs/hanoi-basemap.pmtiles')).arrayBuffer();
marks.archiveRead = performance.now();
const loaded = new Promise<void>((ok) => view.map.once('style.load', () => ok()));
view.setBasemap('offline', dark, body);
view.flyTo(DEFAULT_CENTER, 14);
await loaded;
marks.styleLoaded = performance.now();
await new Promise<void>((ok) => view.map.once('idle', () => ok()));
marks.firstIdle = performance.now();

const symbolLayers = view.map.getStyle().layers.filter((l) => l.type === 'symbol').map((l) => l.id);
const labels = [
  ...new Set(
    view.map
      .queryRenderedFeatures({ layers: symbolLayers })
      .map((f) => String(f.properties['name:vi'] ?? f.properties.name ?? ''))
      .filter(Boolean),
  ),
];
const resources = performance.getEntriesByType('resource').map((e) => e.name.replace(location.origin, ''));
document.title = `map check ${flavour} done`;
if (!reported) reported = true;
else throw new Error('reported already');
download(
  `ordavia-mapcheck-${flavour}.json`,
  JSON.stringify({
    flavour,
    origin: location.origin,
    workerUrl: getWorkerUrl(),
    archiveBytes: body.byteLength,
    basemapKey: view.basemapKey,
    marks,
    labels,
    glyphs: resources.filter((r) => r.startsWith('/fonts/')),
    sprites: resources.filter((r) => r.startsWith('/sprites/')),
    errors,
  }),
);
