// The coordinate system a Shapefile's `.prj` states (ESRI or OGC WKT): one of
// our plane grids, WGS 84 degrees, or something we do not convert; and the
// `.prj` written with an exported Shapefile.
import { GRIDS, type Grid } from '../grids';

/** What a file says its positions are in. */
export type StatedCrs = { kind: 'grid'; grid: Grid } | { kind: 'wgs84' } | { kind: 'other'; name: string };

/** The numbers of a transverse Mercator grid, read from its proj4 definition. */
interface TmParams {
  vn2000: boolean;
  meridian: number;
  scale: number;
}

function gridParams(grid: Grid): TmParams {
  const num = (key: string, fallback: number) => {
    const m = new RegExp(`\\+${key}=([-0-9.]+)`).exec(grid.proj);
    return m ? Number(m[1]) : fallback;
  };
  const zone = /\+zone=(\d+)/.exec(grid.proj);
  return {
    vn2000: grid.proj.includes('+towgs84='),
    meridian: zone ? Number(zone[1]) * 6 - 183 : num('lon_0', 0),
    scale: zone ? 0.9996 : num('k', 1),
  };
}

function parameter(wkt: string, name: string): number | undefined {
  const m = new RegExp(`PARAMETER\\[\\s*"${name}"\\s*,\\s*([-0-9.eE+]+)`, 'i').exec(wkt);
  return m ? Number(m[1]) : undefined;
}

function close(a: number | undefined, b: number, tolerance = 1e-9): boolean {
  return a !== undefined && Math.abs(a - b) <= tolerance;
}

/** The datum of a WKT text, told by its name whatever the writer (ESRI "D_Vietnam_2000", OGC "Vietnam_2000", "VN-2000"…). */
function datumOf(wkt: string): 'vn2000' | 'wgs84' | 'other' {
  const m = /DATUM\[\s*"([^"]*)"/i.exec(wkt);
  const name = (m?.[1] ?? '').toLowerCase().replace(/[^a-z0-9]/g, '');
  if (name.includes('vietnam2000') || name.includes('vn2000')) return 'vn2000';
  if (name.includes('wgs1984') || name.includes('wgs84') || name === 'dwgs1984') return 'wgs84';
  return 'other';
}

/** The name a WKT gives itself (its first quoted text), for messages. */
function wktName(wkt: string): string {
  return /^\s*[A-Z_]+\[\s*"([^"]*)"/i.exec(wkt)?.[1] ?? wkt.slice(0, 60);
}

/**
 * What a `.prj` states: one of our grids when its projection and datum
 * match one (VN-2000 by its datum's name, with or without a TOWGS84
 * clause), WGS 84 for geographic WGS 84, and anything else by its name.
 */
export function crsOfPrj(text: string): StatedCrs | null {
  const wkt = text.trim();
  if (!wkt) return null;
  const datum = datumOf(wkt);
  if (/^GEOGCS\[/i.test(wkt) || /^GEOGCRS\[/i.test(wkt)) {
    return datum === 'wgs84' ? { kind: 'wgs84' } : { kind: 'other', name: wktName(wkt) };
  }
  const isTm = /PROJECTION\[\s*"Transverse_Mercator"/i.test(wkt);
  const meridian = parameter(wkt, 'Central_Meridian');
  const scale = parameter(wkt, 'Scale_Factor');
  const easting = parameter(wkt, 'False_Easting');
  const northing = parameter(wkt, 'False_Northing') ?? 0;
  const metres = !/UNIT\[\s*"(?:Foot|US survey foot)/i.test(wkt.slice(wkt.lastIndexOf('UNIT[')));
  if (isTm && metres && close(easting, 500000, 1e-6) && close(northing, 0, 1e-6) && datum !== 'other') {
    for (const grid of GRIDS) {
      const p = gridParams(grid);
      if (p.vn2000 === (datum === 'vn2000') && close(meridian, p.meridian) && close(scale, p.scale)) return { kind: 'grid', grid };
    }
  }
  return { kind: 'other', name: wktName(wkt) };
}

const WGS84_SPHEROID = 'SPHEROID["WGS_1984",6378137.0,298.257223563]';
const DEGREE = 'UNIT["Degree",0.0174532925199433]';

/** ESRI WKT of geographic WGS 84: the `.prj` of a Shapefile in degrees. */
export const WGS84_PRJ = `GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",${WGS84_SPHEROID}],PRIMEM["Greenwich",0.0],${DEGREE}]`;

/** ESRI WKT of one of our grids, as desktop GIS programs write it. */
export function prjOfGrid(grid: Grid): string {
  const p = gridParams(grid);
  const geog = p.vn2000
    ? `GEOGCS["GCS_VN_2000",DATUM["D_Vietnam_2000",${WGS84_SPHEROID}],PRIMEM["Greenwich",0.0],${DEGREE}]`
    : `GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",${WGS84_SPHEROID}],PRIMEM["Greenwich",0.0],${DEGREE}]`;
  const name = grid.label.replace(/[°′]/g, '').replace(/[^A-Za-z0-9-]+/g, '_');
  const num = (v: number) => (Number.isInteger(v) ? v.toFixed(1) : String(v));
  return (
    `PROJCS["${name}",${geog},PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],` +
    `PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",${num(p.meridian)}],PARAMETER["Scale_Factor",${p.scale}],` +
    `PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]]`
  );
}
