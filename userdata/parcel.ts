// A land parcel from the corner table of its certificate: one corner a line,
// "STT X Y" or "X Y" (X the northing, Y the easting, metres in a VN-2000 grid),
// fields apart by spaces, tabs or semicolons, a decimal comma or point. The
// measures are those the certificate states: edge lengths, perimeter and area
// in the grid's plane. Every line that cannot be taken is reported with its
// number and why; nothing is dropped silently.
import { formatNumber } from '../map/format';
import { readGridNumber, type GridPoint } from './gridPosition';

/** One corner, with the line of the table it came from (1 for the first line). */
export interface ParcelCorner extends GridPoint {
  line: number;
  /** The corner's number or name as the table gives it ("1", "M3"), or its position in the list. */
  label: string;
}

export interface ParcelProblem {
  /** Line of the table (1 for the first), or 0 for the parcel as a whole. */
  line: number;
  reason: string;
}

export interface ParcelEdge {
  from: ParcelCorner;
  to: ParcelCorner;
  /** Metres in the grid's plane. */
  length: number;
}

export interface Parcel {
  corners: ParcelCorner[];
  problems: ParcelProblem[];
  /** From each corner to the next, the last back to the first; empty below three corners. */
  edges: ParcelEdge[];
  perimeter: number;
  /** Square metres in the grid's plane (the shoelace formula); 0 below three corners. */
  area: number;
}

/** The fields of a line: apart by white space, tabs, semicolons or vertical bars. */
function fields(line: string): string[] {
  return line
    .trim()
    .split(/[\s;|]+/)
    .filter((f) => f !== '');
}

/** A northing and an easting of a VN-2000 grid around the city, by their size. */
const isNorthing = (v: number) => v >= 1_000_000 && v < 10_000_000;
const isEasting = (v: number) => v >= 100_000 && v < 1_000_000;

/** One line as a corner, or the reason it is not one. */
function readLine(text: string, line: number, position: number): ParcelCorner | string {
  const parts = fields(text);
  if (parts.length > 3) return `có ${parts.length} cột; cần “X Y” hoặc “STT X Y”.`;
  if (parts.length < 2) return 'thiếu tọa độ; cần “X Y” hoặc “STT X Y”.';
  // "STT X Y": the first field numbers or names the corner.
  const label = parts.length === 3 ? parts[0] : String(position);
  const coords = parts.slice(parts.length - 2);
  const values = coords.map(readGridNumber);
  const bad = values.findIndex(Number.isNaN);
  if (bad >= 0) return `không đọc được “${coords[bad]}” thành số.`;
  // Certificates list X (the northing) first; a table with its columns the
  // other way round is read by their size, which leaves no doubt here.
  const [x, y] = values[0] >= values[1] ? values : [values[1], values[0]];
  if (!isNorthing(x) || !isEasting(y)) return 'cần X (hướng bắc, khoảng 2,3 triệu mét) và Y (hướng đông, vài trăm nghìn mét).';
  return { line, label, x, y };
}

/** Twice the signed area of the triangle a b c (positive when counter-clockwise in X-east, Y-north). */
function cross(a: GridPoint, b: GridPoint, c: GridPoint): number {
  // Plane axes: easting (y) across, northing (x) up.
  return (b.y - a.y) * (c.x - a.x) - (b.x - a.x) * (c.y - a.y);
}

function onSegment(a: GridPoint, b: GridPoint, p: GridPoint): boolean {
  return Math.min(a.x, b.x) <= p.x && p.x <= Math.max(a.x, b.x) && Math.min(a.y, b.y) <= p.y && p.y <= Math.max(a.y, b.y);
}

/** The two closed segments share a point. */
function segmentsMeet(a: GridPoint, b: GridPoint, c: GridPoint, d: GridPoint): boolean {
  const d1 = cross(c, d, a);
  const d2 = cross(c, d, b);
  const d3 = cross(a, b, c);
  const d4 = cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  return (
    (d1 === 0 && onSegment(c, d, a)) ||
    (d2 === 0 && onSegment(c, d, b)) ||
    (d3 === 0 && onSegment(a, b, c)) ||
    (d4 === 0 && onSegment(a, b, d))
  );
}

/** The first pair of edges that are not neighbours and meet, as indices of `edges`. */
export function firstCrossing(edges: readonly ParcelEdge[]): [number, number] | null {
  const n = edges.length;
  for (let i = 0; i < n; i++) {
    for (let j = i + 2; j < n; j++) {
      if (i === 0 && j === n - 1) continue; // the last edge ends where the first begins
      if (segmentsMeet(edges[i].from, edges[i].to, edges[j].from, edges[j].to)) return [i, j];
    }
  }
  return null;
}

/** Area of a ring of grid positions by the shoelace formula, square metres. */
export function planeArea(corners: readonly GridPoint[]): number {
  let twice = 0;
  for (let i = 0; i < corners.length; i++) {
    const a = corners[i];
    const b = corners[(i + 1) % corners.length];
    twice += a.y * b.x - b.y * a.x;
  }
  return Math.abs(twice) / 2;
}

const edgeName = (e: ParcelEdge) => `${e.from.label}–${e.to.label}`;

/** The parcel a corner table describes, with every problem found in it. */
export function parseParcel(text: string): Parcel {
  const corners: ParcelCorner[] = [];
  const problems: ParcelProblem[] = [];
  const lines = text.split(/\r\n|\r|\n/);
  lines.forEach((raw, i) => {
    const line = i + 1;
    if (raw.trim() === '') return;
    // A heading ("STT  X (m)  Y (m)") holds no digit.
    if (!/\d/.test(raw)) return;
    const read = readLine(raw, line, corners.length + 1);
    if (typeof read === 'string') {
      problems.push({ line, reason: read });
      return;
    }
    const previous = corners[corners.length - 1];
    if (previous && previous.x === read.x && previous.y === read.y) {
      problems.push({ line, reason: `trùng với đỉnh ở dòng ${previous.line}.` });
      return;
    }
    corners.push(read);
  });
  // A table that repeats its first corner at the end closes the ring.
  if (corners.length > 3) {
    const first = corners[0];
    const last = corners[corners.length - 1];
    if (first.x === last.x && first.y === last.y) corners.pop();
  }
  if (corners.length < 3) {
    if (corners.length > 0 || problems.length === 0) problems.push({ line: 0, reason: 'Cần ít nhất 3 đỉnh để thành một thửa đất.' });
    return { corners, problems, edges: [], perimeter: 0, area: 0 };
  }
  const edges = corners.map((from, i) => {
    const to = corners[(i + 1) % corners.length];
    return { from, to, length: Math.hypot(to.x - from.x, to.y - from.y) };
  });
  const crossing = firstCrossing(edges);
  if (crossing) {
    problems.push({
      line: 0,
      reason: `Cạnh ${edgeName(edges[crossing[0]])} và cạnh ${edgeName(edges[crossing[1]])} cắt nhau: thứ tự các đỉnh có thể chưa đúng.`,
    });
  }
  return {
    corners,
    problems,
    edges,
    perimeter: edges.reduce((sum, e) => sum + e.length, 0),
    area: planeArea(corners),
  };
}

/** A problem as shown: "Dòng 3: không đọc được …", or the sentence alone for the whole parcel. */
export function problemText(p: ParcelProblem): string {
  return p.line > 0 ? `Dòng ${p.line}: ${p.reason}` : p.reason;
}

/** "734,1 m²" */
export function areaText(area: number): string {
  return formatNumber(area, 1) + ' m²';
}

/** "12,35 m" */
export function lengthText(length: number): string {
  return formatNumber(length, 2) + ' m';
}

function plainMetres(v: number): string {
  return v.toFixed(2).replace('.', ',');
}

/** The corner table back, tab-separated with a heading: what a spreadsheet or this field takes again. */
export function cornerTable(corners: readonly ParcelCorner[]): string {
  return ['STT\tX (m)\tY (m)', ...corners.map((c) => `${c.label}\t${plainMetres(c.x)}\t${plainMetres(c.y)}`)].join('\n');
}
