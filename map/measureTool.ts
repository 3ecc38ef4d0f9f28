// The map's measuring tool: a control that, while on, takes clicks as the
// points of a line (its length shown as it grows) and, once the line is closed
// on its first point, as a polygon (its area). Lengths and areas are taken on
// the ellipsoid (map/measure.ts, loaded when the tool is first used); each
// point's position in the user's grid is listed on request. Escape or the
// control ends it. Nothing is kept.
import type { GeoJSONSource, IControl, Map as MaplibreMap } from 'maplibre-gl';

type LonLat = [number, number];
type MeasureMath = typeof import('./measure');

/** The control's name, on its button and over its panel. */
export const MEASURE_TITLE = 'Đo khoảng cách và diện tích';

// The drawing's source is named like an overlay's ("ov-"), so that the
// online basemap's watch never counts its tiles as the basemap's.
const SOURCE = 'ov-measure-tool';
const FILL = SOURCE + '-fill';
const LINE = SOURCE + '-line';
const POINT = SOURCE + '-point';
const COLOR = '#e2694a';
/** A click this close to the first point (pixels) closes the polygon. */
const CLOSE_PX = 10;

let mathLoading: Promise<MeasureMath> | null = null;
function loadMath(): Promise<MeasureMath> {
  mathLoading ??= import('./measure').catch((e: unknown) => {
    mathLoading = null;
    throw e;
  });
  return mathLoading;
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text = ''): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  el.className = className;
  if (text) el.textContent = text;
  return el;
}

function button(text: string, onClick: () => void): HTMLButtonElement {
  const b = element('button', 'ordavia-measure-btn', text);
  b.type = 'button';
  b.addEventListener('click', onClick);
  return b;
}

export class MeasureTool implements IControl {
  #map: MaplibreMap | null = null;
  readonly #container = element('div', 'maplibregl-ctrl ordavia-measure');
  readonly #toggle = element('button', 'ordavia-measure-toggle');
  readonly #panel = element('div', 'ordavia-measure-panel');
  #points: LonLat[] = [];
  #closed = false;
  #active = false;
  #math: MeasureMath | null = null;
  #listGrid = false;
  /** Grid texts of the points already worked out, by "lon,lat". */
  readonly #gridTexts = new Map<string, string>();
  readonly #describe: ((p: LonLat) => Promise<string>) | undefined;
  readonly #onKey = (e: KeyboardEvent) => {
    if (e.key === 'Escape') this.end();
  };

  /** `describe`: the position of a point in the user's grid, listed on request. */
  constructor(describe?: (p: LonLat) => Promise<string>) {
    this.#describe = describe;
    const group = element('div', 'maplibregl-ctrl-group');
    this.#toggle.type = 'button';
    this.#toggle.title = MEASURE_TITLE;
    this.#toggle.setAttribute('aria-label', MEASURE_TITLE);
    this.#toggle.setAttribute('aria-pressed', 'false');
    this.#toggle.innerHTML =
      '<svg viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M3 17 17 3l4 4L7 21z"/><path d="m7 13 2 2M10 10l2 2M13 7l2 2"/></svg>';
    this.#toggle.addEventListener('click', () => (this.#active ? this.end() : this.start()));
    group.append(this.#toggle);
    this.#panel.hidden = true;
    this.#panel.setAttribute('role', 'region');
    this.#panel.setAttribute('aria-label', MEASURE_TITLE);
    this.#container.append(group, this.#panel);
  }

  onAdd(map: MaplibreMap): HTMLElement {
    this.#map = map;
    return this.#container;
  }

  onRemove(): void {
    this.end();
    this.#container.remove();
    this.#map = null;
  }

  /** True while clicks on the map are the tool's. */
  get active(): boolean {
    return this.#active;
  }

  start(): void {
    const map = this.#map;
    if (!map || this.#active) return;
    this.#active = true;
    this.#toggle.setAttribute('aria-pressed', 'true');
    map.getCanvas().style.cursor = 'crosshair';
    map.doubleClickZoom.disable();
    document.addEventListener('keydown', this.#onKey);
    this.#panel.hidden = false;
    if (!this.#math) {
      loadMath().then(
        (m) => {
          this.#math = m;
          this.#render();
        },
        (e: unknown) => console.error('[map] the measuring tool could not load:', e),
      );
    }
    this.#render();
  }

  /** Ends the measurement: the drawing and the panel go, nothing is kept. */
  end(): void {
    if (!this.#active) return;
    this.#active = false;
    this.#points = [];
    this.#closed = false;
    this.#listGrid = false;
    this.#gridTexts.clear();
    this.#toggle.setAttribute('aria-pressed', 'false');
    document.removeEventListener('keydown', this.#onKey);
    this.#panel.hidden = true;
    this.#panel.replaceChildren();
    const map = this.#map;
    if (!map) return;
    map.getCanvas().style.cursor = '';
    map.doubleClickZoom.enable();
    try {
      for (const id of [POINT, LINE, FILL]) if (map.getLayer(id)) map.removeLayer(id);
      if (map.getSource(SOURCE)) map.removeSource(SOURCE);
    } catch {
      // A style still loading holds none of them.
    }
  }

  /** A click on the map while the tool is on: a new point, or the first one again to close the polygon. */
  click(lngLat: { lng: number; lat: number }, point: { x: number; y: number }): void {
    const map = this.#map;
    if (!map || !this.#active) return;
    if (this.#closed) {
      this.#points = [];
      this.#closed = false;
    }
    if (this.#points.length >= 3) {
      const first = map.project(this.#points[0]);
      if (Math.hypot(first.x - point.x, first.y - point.y) <= CLOSE_PX) {
        this.#close();
        return;
      }
    }
    this.#points.push([lngLat.lng, lngLat.lat]);
    this.#render();
  }

  /** After a style change: the drawing again, while measuring. */
  restore(): void {
    if (this.#active) this.#draw();
  }

  #close(): void {
    if (this.#points.length < 3) return;
    this.#closed = true;
    this.#render();
  }

  #undo(): void {
    if (this.#closed) this.#closed = false;
    else this.#points.pop();
    this.#render();
  }

  #draw(): void {
    const map = this.#map;
    if (!map) return;
    const points = this.#points;
    const features: GeoJSON.Feature[] = points.map((p) => ({ type: 'Feature', properties: {}, geometry: { type: 'Point', coordinates: p } }));
    if (this.#closed) {
      features.push({ type: 'Feature', properties: {}, geometry: { type: 'Polygon', coordinates: [[...points, points[0]]] } });
    } else if (points.length >= 2) {
      features.push({ type: 'Feature', properties: {}, geometry: { type: 'LineString', coordinates: points } });
    }
    const data: GeoJSON.FeatureCollection = { type: 'FeatureCollection', features };
    try {
      const source = map.getSource(SOURCE) as GeoJSONSource | undefined;
      if (source) {
        source.setData(data);
        return;
      }
      map.addSource(SOURCE, { type: 'geojson', data });
      map.addLayer({ id: FILL, type: 'fill', source: SOURCE, filter: ['==', ['geometry-type'], 'Polygon'], paint: { 'fill-color': COLOR, 'fill-opacity': 0.15 } });
      map.addLayer({
        id: LINE,
        type: 'line',
        source: SOURCE,
        filter: ['in', ['geometry-type'], ['literal', ['LineString', 'Polygon']]],
        layout: { 'line-join': 'round', 'line-cap': 'round' },
        paint: { 'line-color': COLOR, 'line-width': 2.5, 'line-dasharray': [2, 1] },
      });
      map.addLayer({
        id: POINT,
        type: 'circle',
        source: SOURCE,
        filter: ['==', ['geometry-type'], 'Point'],
        paint: { 'circle-color': '#ffffff', 'circle-radius': 4.5, 'circle-stroke-color': COLOR, 'circle-stroke-width': 2 },
      });
    } catch {
      // A style still loading, or being replaced, takes no drawing; `restore` draws it once it has loaded.
    }
  }

  #render(): void {
    if (!this.#active) return;
    this.#draw();
    const math = this.#math;
    const points = this.#points;
    const panel = this.#panel;
    const rows: HTMLElement[] = [element('div', 'ordavia-measure-title', MEASURE_TITLE)];
    if (points.length === 0) {
      rows.push(element('p', 'ordavia-measure-hint', 'Bấm lên bản đồ để đặt các điểm; bấm lại điểm đầu để khép vùng và đo diện tích.'));
    } else if (math) {
      if (this.#closed) {
        const { area, perimeter } = math.geodesicArea(points);
        rows.push(this.#figure('Diện tích', math.areaLabel(area), 'area'));
        rows.push(this.#figure('Chu vi', math.lengthLabel(perimeter), 'length'));
      } else {
        rows.push(this.#figure('Chiều dài', math.lengthLabel(math.geodesicLength(points)), 'length'));
      }
    }
    const actions = element('div', 'ordavia-measure-actions');
    if (!this.#closed && points.length >= 3) actions.append(button('Khép vùng', () => this.#close()));
    if (points.length > 0) actions.append(button('Bỏ điểm cuối', () => this.#undo()));
    if (points.length > 0 && this.#describe) {
      const list = button(this.#listGrid ? 'Ẩn tọa độ VN-2000' : 'Tọa độ VN-2000', () => {
        this.#listGrid = !this.#listGrid;
        this.#render();
      });
      list.setAttribute('aria-expanded', String(this.#listGrid));
      actions.append(list);
    }
    actions.append(button('Kết thúc', () => this.end()));
    rows.push(actions);
    if (this.#listGrid && points.length > 0) rows.push(this.#gridList());
    panel.replaceChildren(...rows);
  }

  #figure(label: string, value: string, kind: string): HTMLElement {
    const row = element('div', 'ordavia-measure-figure');
    const strong = element('strong', '', value);
    strong.dataset.measure = kind;
    row.append(label + ': ', strong);
    return row;
  }

  /** The points in the user's grid; those not worked out yet follow as they are. */
  #gridList(): HTMLElement {
    const list = element('ol', 'ordavia-measure-points');
    for (const p of this.#points) {
      const key = `${p[0]},${p[1]}`;
      const known = this.#gridTexts.get(key);
      list.append(element('li', '', known ?? '…'));
      if (known === undefined && this.#describe) {
        this.#gridTexts.set(key, '…');
        this.#describe(p).then(
          (text) => {
            this.#gridTexts.set(key, text);
            this.#render();
          },
          () => this.#gridTexts.delete(key),
        );
      }
    }
    return list;
  }
}
