// A generated planning file for benchmarks: `count` features (parcels as
// 5-position polygons, every tenth a line, every twentieth a point) with a few
// properties each, padded with a note so that the UTF-8 text comes as close
// to `targetBytes` as whole characters per feature allow (never above).

function build(count: number, pad: number): string {
  const note = 'x'.repeat(pad);
  const r = (v: number) => Math.round(v * 1e6) / 1e6;
  const parts: string[] = ['{"type":"FeatureCollection","features":[\n'];
  for (let i = 0; i < count; i++) {
    const x = 105.7 + (i % 500) * 0.0006;
    const y = 20.9 + Math.floor(i / 500) * 0.0006;
    const d = 0.0004;
    let geometry: string;
    if (i % 20 === 19) geometry = `{"type":"Point","coordinates":[${r(x)},${r(y)}]}`;
    else if (i % 10 === 9)
      geometry = `{"type":"LineString","coordinates":[[${r(x)},${r(y)}],[${r(x + d)},${r(y + d / 2)}],[${r(x + d)},${r(y + d)}]]}`;
    else {
      const ring = [[x, y], [x + d, y], [x + d, y + d], [x, y + d], [x, y]]
        .map(([a, b]) => `[${r(a)},${r(b)}]`)
        .join(',');
      geometry = `{"type":"Polygon","coordinates":[[${ring}]]}`;
    }
    parts.push(
      `${i ? ',\n' : ''}{"type":"Feature","properties":{"ten":"Lô ${i}","ky_hieu":"OD-${i % 97}",` +
        `"dien_tich":${(i % 1000) * 1.5},"ghi_chu":"${note}"},"geometry":${geometry}}`,
    );
  }
  parts.push('\n]}\n');
  return parts.join('');
}

export function generateCollection(count: number, targetBytes: number): string {
  const bare = Buffer.byteLength(build(count, 0));
  const pad = Math.max(0, Math.floor((targetBytes - bare) / count));
  return build(count, pad);
}
