// One position in a VN-2000 grid as survey documents write it: X the northing
// and Y the easting, in metres, written in the Vietnamese number format. The
// city's cadastral grid (TM-3 105°00′) is the one used unless another is asked.
import { formatNumber } from '../map/format';
import { GRIDS, type Grid } from './grids';
import { gridProjection } from './gridConvert';

/** Hà Nội's cadastral grid, VN-2000 / TM-3 105°00′: first in the grid table. */
export const DEFAULT_GRID: Grid = GRIDS[0];

/** A grid position: `x` the northing, `y` the easting (metres), as certificates list them. */
export interface GridPoint {
  x: number;
  y: number;
}

/** The grid's name without its datum: "TM-3 105°00′", "UTM 48N". */
export function gridName(grid: Grid): string {
  const slash = grid.label.indexOf(' / ');
  return slash < 0 ? grid.label : grid.label.slice(slash + 3);
}

/** The grid's datum: "VN-2000", "WGS 84". */
export function gridDatum(grid: Grid): string {
  const slash = grid.label.indexOf(' / ');
  return slash < 0 ? grid.label : grid.label.slice(0, slash);
}

/**
 * A number as grid tables write it: Vietnamese grouping ("2.326.575,90") or
 * digits with a decimal point or comma ("2326575.90", "588232,08"); NaN for
 * anything else.
 */
export function readGridNumber(text: string): number {
  if (/^\d{1,3}(?:\.\d{3})+(?:,\d+)?$/.test(text)) return Number(text.replace(/\./g, '').replace(',', '.'));
  if (/^\d+(?:[.,]\d+)?$/.test(text)) return Number(text.replace(',', '.'));
  return NaN;
}

/** Metres to the centimetre in the Vietnamese format, both decimals kept: "2.326.575,90". */
export function formatMetres(value: number): string {
  const text = formatNumber(value, 2);
  if (text === '—') return text;
  const comma = text.indexOf(',');
  if (comma < 0) return text + ',00';
  return text.length - comma === 2 ? text + '0' : text;
}

/** "X = 2.326.575,90 m · Y = 588.232,08 m" */
export function gridPairText(p: GridPoint): string {
  return `X = ${formatMetres(p.x)} m · Y = ${formatMetres(p.y)} m`;
}

/** "VN-2000 (TM-3 105°00′): X = 2.326.575,90 m · Y = 588.232,08 m" */
export function gridPointText(grid: Grid, p: GridPoint): string {
  return `${gridDatum(grid)} (${gridName(grid)}): ${gridPairText(p)}`;
}

/** Where a WGS 84 position ([longitude, latitude]) lies in the grid. */
export async function toGridPoint(grid: Grid, position: readonly [number, number]): Promise<GridPoint> {
  const [easting, northing] = (await gridProjection(grid)).fromWgs84(position[0], position[1]);
  return { x: northing, y: easting };
}

/** The WGS 84 position ([longitude, latitude]) of a grid position. */
export async function fromGridPoint(grid: Grid, p: GridPoint): Promise<[number, number]> {
  return (await gridProjection(grid)).toWgs84(p.y, p.x);
}
