// Typed VN-2000 grid coordinates ("X: 2326575.90 Y: 588232.08", a certificate's
// pair in either order): recognised by the ranges a position in Hà Nội has in
// the city's grids, and answered without the gazetteer: the position in the
// cadastral grid TM-3 105°00′ first, then the same numbers read in UTM 48N,
// which shares that central meridian and lands some 700 m away. The worker's
// parser knows only WGS 84 degrees; the grids and their conversion live on the
// page (userdata/grids.ts), so the recognition is done here too.
import { HANOI_BOUNDS, haversineMeters } from '../map/geometry';
import { formatNumber } from '../map/format';
import { coordinateText } from '../layers/pointInfo';
import { conversionNote, gridById, type Grid } from '../userdata/grids';
import { DEFAULT_GRID, fromGridPoint, gridDatum, gridName, gridPointText, readGridNumber, type GridPoint } from '../userdata/gridPosition';
import type { SearchResult } from './text';

/** Northings (X) of the city in its grids, metres. */
export const NORTHING_RANGE = [2_270_000, 2_370_000] as const;
/** Eastings (Y) of the city in its grids, metres. */
export const EASTING_RANGE = [450_000, 620_000] as const;

/** The second reading offered: the same numbers in the 6° zone with the same central meridian. */
const SECOND_GRID = gridById('vn2000-utm48n') as Grid;

export interface ParsedGridQuery extends GridPoint {
  /** The easting was typed first without a "Y" label saying so. */
  swapped: boolean;
}

// A number: Vietnamese grouping ("2.326.575,90") or plain digits with a
// decimal point or comma ("2326575.90", "588232,08").
const NUMBER = String.raw`(\d{1,3}(?:\.\d{3})+(?:,\d+)?|\d+(?:[.,]\d+)?)`;
const LABEL = String.raw`(?:([XY])\s*[:=]?\s*)?`;
const UNIT = String.raw`(?:\s*m)?`;
const SEPARATOR = String.raw`(?:\s*[,;·]\s*|\s+)`;
const PAIR = new RegExp(`^${LABEL}${NUMBER}${UNIT}${SEPARATOR}${LABEL}${NUMBER}${UNIT}$`, 'i');

const within = (v: number, [lo, hi]: readonly [number, number]) => v >= lo && v <= hi;

/**
 * The grid position typed text holds, when it is two numbers (optionally
 * labelled X and Y, with a unit "m") of which one is a northing and the other
 * an easting of the city; null otherwise (the text is then an address).
 */
export function parseGridQuery(text: string): ParsedGridQuery | null {
  const m = PAIR.exec(text.trim());
  if (!m) return null;
  const a = readGridNumber(m[2]);
  const b = readGridNumber(m[4]);
  if (within(a, NORTHING_RANGE) && within(b, EASTING_RANGE)) return { x: a, y: b, swapped: false };
  if (within(b, NORTHING_RANGE) && within(a, EASTING_RANGE)) {
    return { x: b, y: a, swapped: (m[1] ?? '').toUpperCase() !== 'Y' };
  }
  return null;
}

/** The parse line of a typed grid position: "tọa độ VN-2000 (TM-3 105°00′): X = … m · Y = … m". */
export function describeGridQuery(parsed: GridPoint): string {
  return 'tọa độ ' + gridPointText(DEFAULT_GRID, parsed);
}

function gridResult(grid: Grid, p: ParsedGridQuery, position: [number, number], note: string, score: number): SearchResult {
  return {
    id: `grid:${grid.id}:${p.x},${p.y}`,
    title: coordinateText(position),
    subtitle: `Tọa độ ${gridDatum(grid)} · ${gridName(grid)}`,
    kind: 'coordinate',
    lon: position[0],
    lat: position[1],
    confidence: 'exact',
    note,
    source: 'Người dùng nhập · ' + grid.label,
    score,
  };
}

/**
 * The results of a typed grid position: its reading in TM-3 105°00′, then in
 * UTM 48N with how far apart the two lie.
 */
export async function gridQueryResults(parsed: ParsedGridQuery): Promise<SearchResult[]> {
  const first = await fromGridPoint(DEFAULT_GRID, parsed);
  const second = await fromGridPoint(SECOND_GRID, parsed);
  const notes = [conversionNote(DEFAULT_GRID) + '.'];
  if (parsed.swapped) notes.push('Đã hiểu là (X, Y) sau khi đảo thứ tự.');
  const [w, s, e, n] = HANOI_BOUNDS;
  if (!(first[0] >= w && first[0] <= e && first[1] >= s && first[1] <= n)) notes.push('Vị trí này nằm ngoài phạm vi Hà Nội.');
  const apart = formatNumber(Math.round(haversineMeters(first, second)));
  const secondNote = `Cùng số liệu nếu tài liệu dùng lưới ${gridName(SECOND_GRID)}: cách vị trí theo ${gridName(DEFAULT_GRID)} khoảng ${apart} m.`;
  return [gridResult(DEFAULT_GRID, parsed, first, notes.join(' '), 100), gridResult(SECOND_GRID, parsed, second, secondNote, 99)];
}
