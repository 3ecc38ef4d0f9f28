// A layer written as KML for globe viewers: one placemark per feature, named
// by its display name, its properties as extended data, positions in WGS 84.
import { featureName, type Feature, type FeatureCollection } from '../geojson';

function xml(text: string): string {
  return text.replace(/[<>&"']/g, (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;', "'": '&apos;' })[c]!);
}

type Geometry = { type: string; coordinates?: unknown; geometries?: unknown[] };

function coordinates(positions: readonly number[][]): string {
  return '<coordinates>' + positions.map((p) => (p.length > 2 && Number.isFinite(p[2]) ? `${p[0]},${p[1]},${p[2]}` : `${p[0]},${p[1]}`)).join(' ') + '</coordinates>';
}

function polygon(rings: readonly number[][][]): string {
  const [outer, ...holes] = rings;
  if (!outer) return '';
  let out = `<Polygon><outerBoundaryIs><LinearRing>${coordinates(outer)}</LinearRing></outerBoundaryIs>`;
  for (const hole of holes) out += `<innerBoundaryIs><LinearRing>${coordinates(hole)}</LinearRing></innerBoundaryIs>`;
  return out + '</Polygon>';
}

function geometryKml(g: Geometry | null): string {
  if (!g) return '';
  const c = g.coordinates as never;
  switch (g.type) {
    case 'Point':
      return `<Point>${coordinates([c])}</Point>`;
    case 'LineString':
      return `<LineString>${coordinates(c)}</LineString>`;
    case 'Polygon':
      return polygon(c);
    case 'MultiPoint':
      return `<MultiGeometry>${(c as number[][]).map((p) => `<Point>${coordinates([p])}</Point>`).join('')}</MultiGeometry>`;
    case 'MultiLineString':
      return `<MultiGeometry>${(c as number[][][]).map((l) => `<LineString>${coordinates(l)}</LineString>`).join('')}</MultiGeometry>`;
    case 'MultiPolygon':
      return `<MultiGeometry>${(c as number[][][][]).map(polygon).join('')}</MultiGeometry>`;
    case 'GeometryCollection':
      return `<MultiGeometry>${(g.geometries ?? []).map((m) => geometryKml(m as Geometry)).join('')}</MultiGeometry>`;
    default:
      return '';
  }
}

function valueText(v: unknown): string {
  if (v === null || v === undefined) return '';
  return typeof v === 'object' ? JSON.stringify(v) : String(v);
}

function placemark(f: Feature): string {
  const name = featureName(f, '');
  const data = Object.entries(f.properties ?? {})
    .map(([k, v]) => `<Data name="${xml(k)}"><value>${xml(valueText(v))}</value></Data>`)
    .join('');
  return (
    '<Placemark>' +
    (name ? `<name>${xml(name)}</name>` : '') +
    (data ? `<ExtendedData>${data}</ExtendedData>` : '') +
    geometryKml(f.geometry as Geometry | null) +
    '</Placemark>'
  );
}

/** The KML text of a collection in WGS 84, the document named `title`. */
export function kmlText(collection: FeatureCollection, title: string): string {
  return (
    '<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="http://www.opengis.net/kml/2.2"><Document>' +
    `<name>${xml(title)}</name>\n` +
    collection.features.map(placemark).join('\n') +
    '\n</Document></kml>\n'
  );
}
