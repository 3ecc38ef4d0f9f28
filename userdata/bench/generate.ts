// A generated planning file for benchmarks: `count` features (parcels as
// 5-position polygons, every tenth a line, every twentieth a point) with a few
// properties each, padded with a note so that the UTF-8 text comes as close
// to `targetBytes` as whole characters per feature allow (never above).
// The plane form: every feature a parcel with a name (and the note), its
// positions in a plane grid's metres (to the centimetre), and the
// collection's `crs` member naming the grid.

interface Form {
  /** [lon, lat] → the position written, and its rounding. */
  position: (lon: number, lat: number) => [number, number];
  round: (v: number) => number;
  polygonsOnly: boolean;
  /** Only the name among the properties (and the note). */
  nameOnly?: boolean;
  /** The `crs` member's name, when there is one. */
  crs?: string;
}

const DEGREES: Form = { position: (lon, lat) => [lon, lat], round: (v) => Math.round(v * 1e6) / 1e6, polygonsOnly: false };

function build(count: number, pad: number, form: Form): string {
  const note = 'x'.repeat(pad);
  const r = form.round;
  const at = (lon: number, lat: number) => {
    const [x, y] = form.position(lon, lat);
    return `[${r(x)},${r(y)}]`;
  };
  const crs = form.crs ? `"crs":{"type":"name","properties":{"name":${JSON.stringify(form.crs)}}},` : '';
  const parts: string[] = [`{"type":"FeatureCollection",${crs}"features":[\n`];
  for (let i = 0; i < count; i++) {
    const x = 105.7 + (i % 500) * 0.0006;
    const y = 20.9 + Math.floor(i / 500) * 0.0006;
    const d = 0.0004;
    let geometry: string;
    if (!form.polygonsOnly && i % 20 === 19) geometry = `{"type":"Point","coordinates":${at(x, y)}}`;
    else if (!form.polygonsOnly && i % 10 === 9)
      geometry = `{"type":"LineString","coordinates":[${at(x, y)},${at(x + d, y + d / 2)},${at(x + d, y + d)}]}`;
    else {
      const ring = [[x, y], [x + d, y], [x + d, y + d], [x, y + d], [x, y]].map(([a, b]) => at(a, b)).join(',');
      geometry = `{"type":"Polygon","coordinates":[[${ring}]]}`;
    }
    const more = form.nameOnly ? '' : `"ky_hieu":"OD-${i % 97}","dien_tich":${(i % 1000) * 1.5},`;
    parts.push(`${i ? ',\n' : ''}{"type":"Feature","properties":{"ten":"Lô ${i}",${more}"ghi_chu":"${note}"},"geometry":${geometry}}`);
  }
  parts.push('\n]}\n');
  return parts.join('');
}

function padded(count: number, targetBytes: number, form: Form): string {
  const bare = Buffer.byteLength(build(count, 0, form));
  const pad = Math.max(0, Math.floor((targetBytes - bare) / count));
  return build(count, pad, form);
}

export function generateCollection(count: number, targetBytes: number): string {
  return padded(count, targetBytes, DEGREES);
}

/**
 * `count` parcels in a plane grid: `toPlane` maps [lon, lat] to the grid's
 * metres, and the `crs` member names `crsName`.
 */
export function generatePlaneCollection(
  count: number,
  targetBytes: number,
  toPlane: (lon: number, lat: number) => [number, number],
  crsName: string,
): string {
  return padded(count, targetBytes, { position: toPlane, round: (v) => Math.round(v * 100) / 100, polygonsOnly: true, nameOnly: true, crs: crsName });
}
