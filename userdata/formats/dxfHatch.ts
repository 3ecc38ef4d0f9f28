// The boundaries of a DXF HATCH (a filled area), which the DXF parser does not
// read: each boundary path as a closed ring, from a polyline path or from
// edges (lines, arcs and elliptic arcs approximated by short chords, splines
// by their control points).

interface Group {
  code: number;
  value: number | string | boolean;
}

interface Scanner {
  next(): Group;
  isEOF(): boolean;
}

export interface HatchEntity {
  type: 'HATCH';
  layer?: string;
  inPaperSpace?: boolean;
  /** Closed rings, [x, y] each. */
  rings: [number, number][][];
}

/** Chords per full turn of an arc. */
const ARC_STEPS = 72;

function arcPoints(cx: number, cy: number, rx: number, ry: number, rotation: number, start: number, end: number, ccw: boolean): [number, number][] {
  let a0 = start;
  let a1 = end;
  if (!ccw) [a0, a1] = [-start, -end];
  while (a1 <= a0) a1 += 2 * Math.PI;
  const steps = Math.max(2, Math.ceil(((a1 - a0) / (2 * Math.PI)) * ARC_STEPS));
  const cos = Math.cos(rotation);
  const sin = Math.sin(rotation);
  const out: [number, number][] = [];
  for (let i = 0; i <= steps; i++) {
    const a = a0 + ((a1 - a0) * i) / steps;
    const ex = rx * Math.cos(a);
    const ey = ry * Math.sin(ccw ? a : -a);
    out.push([cx + ex * cos - ey * sin, cy + ex * sin + ey * cos]);
  }
  return out;
}

const DEG = Math.PI / 180;

/** The handler the DXF parser is given for HATCH entities. */
export class HatchHandler {
  readonly ForEntityName = 'HATCH';

  parseEntity(scanner: Scanner, first: Group): HatchEntity {
    const entity: HatchEntity = { type: 'HATCH', rings: [] };
    let g = scanner.next();
    let paths = -1;
    // Groups before the paths: the layer and such; codes 10–30 there are the elevation point.
    while (!scanner.isEOF() && g.code !== 0) {
      if (g.code === 8) entity.layer = String(g.value);
      else if (g.code === 67) entity.inPaperSpace = g.value !== 0;
      else if (g.code === 91) {
        paths = Number(g.value);
        g = scanner.next();
        break;
      }
      g = scanner.next();
    }
    for (let p = 0; p < paths && !scanner.isEOF() && g.code !== 0; p++) {
      // Each path starts with its flags (92).
      while (g.code !== 92 && g.code !== 0 && !scanner.isEOF()) g = scanner.next();
      if (g.code !== 92) break;
      const flags = Number(g.value);
      g = scanner.next();
      const ring: [number, number][] = [];
      if (flags & 2) {
        // Polyline path: 72 has bulge, 73 closed, 93 vertices, then 10/20 (42 bulge) each.
        let count = 0;
        while (g.code !== 93 && g.code !== 0) g = scanner.next();
        count = Number(g.value);
        g = scanner.next();
        let x = NaN;
        while (count > 0 && g.code !== 0 && g.code !== 97 && g.code !== 92) {
          if (g.code === 10) x = Number(g.value);
          else if (g.code === 20) {
            ring.push([x, Number(g.value)]);
            count--;
          }
          g = scanner.next();
        }
      } else {
        // Edge path: 93 edges, each a 72 type and its numbers.
        while (g.code !== 93 && g.code !== 0) g = scanner.next();
        let edges = Number(g.value);
        g = scanner.next();
        while (edges > 0 && g.code === 72) {
          const type = Number(g.value);
          const n: Record<number, number> = {};
          const controls: [number, number][] = [];
          g = scanner.next();
          let cx = NaN;
          while (g.code !== 72 && g.code !== 97 && g.code !== 92 && g.code !== 0) {
            if (type === 4 && g.code === 10) cx = Number(g.value);
            else if (type === 4 && g.code === 20) controls.push([cx, Number(g.value)]);
            else if (typeof g.value === 'number' || typeof g.value === 'boolean') n[g.code] = Number(g.value);
            g = scanner.next();
          }
          if (type === 1) ring.push([n[10], n[20]], [n[11], n[21]]);
          else if (type === 2) ring.push(...arcPoints(n[10], n[20], n[40], n[40], 0, n[50] * DEG, n[51] * DEG, n[73] !== 0));
          else if (type === 3) {
            const rx = Math.hypot(n[11], n[21]);
            ring.push(...arcPoints(n[10], n[20], rx, rx * n[40], Math.atan2(n[21], n[11]), n[50] * DEG, n[51] * DEG, n[73] !== 0));
          } else if (type === 4) ring.push(...controls);
          edges--;
        }
      }
      const clean = ring.filter((q, i) => Number.isFinite(q[0]) && Number.isFinite(q[1]) && (i === 0 || q[0] !== ring[i - 1][0] || q[1] !== ring[i - 1][1]));
      if (clean.length >= 3) {
        const [fx, fy] = clean[0];
        const [lx, ly] = clean[clean.length - 1];
        if (fx !== lx || fy !== ly) clean.push([fx, fy]);
        entity.rings.push(clean);
      }
      // Source boundary objects (97 and its 330 handles) end the path.
      while (g.code !== 92 && g.code !== 0 && g.code !== 75 && !scanner.isEOF()) g = scanner.next();
      if (g.code === 75) break;
    }
    while (!scanner.isEOF() && g.code !== 0) g = scanner.next();
    void first;
    return entity;
  }
}
