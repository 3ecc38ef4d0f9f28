// A compact binary form of a normalised collection, written only to measure
// it against the stored text (userdata/layerBody.ts): coordinates as one
// Float64Array, the nesting of every geometry as counts in one Uint32Array,
// ids and properties as JSON text. Geometry collections are kept as text.
import type { Feature, FeatureCollection } from '../geojson';
import type { Geometry } from '../../map/geometry';

const TYPES = ['Point', 'MultiPoint', 'LineString', 'MultiLineString', 'Polygon', 'MultiPolygon'] as const;
const DEPTH = [0, 1, 1, 2, 2, 3];

export interface CompactForm {
  coords: Float64Array;
  counts: Uint32Array;
  /** JSON of [id, properties, type code or -1, geometry collection or null] per feature. */
  meta: string;
}

export function encodeCompact(collection: FeatureCollection): CompactForm {
  const coords: number[] = [];
  const counts: number[] = [];
  const meta: unknown[] = [];
  const walk = (v: unknown, depth: number) => {
    if (depth === 0) {
      const p = v as number[];
      coords.push(p[0], p[1]);
      return;
    }
    const list = v as unknown[];
    counts.push(list.length);
    for (const x of list) walk(x, depth - 1);
  };
  for (const f of collection.features) {
    const g = f.geometry;
    const code = g ? TYPES.indexOf(g.type as (typeof TYPES)[number]) : -1;
    meta.push([f.id, f.properties, code, g && code < 0 ? g : null]);
    if (code >= 0) walk((g as { coordinates: unknown }).coordinates, DEPTH[code]);
  }
  return { coords: Float64Array.from(coords), counts: Uint32Array.from(counts), meta: JSON.stringify(meta) };
}

export function decodeCompact(form: CompactForm): FeatureCollection {
  const meta = JSON.parse(form.meta) as [Feature['id'], Record<string, unknown>, number, Geometry | null][];
  let c = 0;
  let n = 0;
  const read = (depth: number): unknown => {
    if (depth === 0) {
      const p = [form.coords[c], form.coords[c + 1]];
      c += 2;
      return p;
    }
    const len = form.counts[n++];
    const out = new Array(len);
    for (let i = 0; i < len; i++) out[i] = read(depth - 1);
    return out;
  };
  const features: Feature[] = meta.map(([id, properties, code, other]) => ({
    type: 'Feature',
    id,
    properties,
    geometry: code >= 0 ? ({ type: TYPES[code], coordinates: read(DEPTH[code]) } as Geometry) : other,
  }));
  return { type: 'FeatureCollection', features };
}
