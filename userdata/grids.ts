// The plane grids a planning file around Hà Nội may be drawn in, and how each
// maps to WGS 84. Every VN-2000 grid shares the national datum: the WGS 84
// ellipsoid shifted by the official seven-parameter transformation (EPSG:6960,
// "VN-2000 to WGS 84 (2)"), written here in the position-vector form proj4
// expects (the published coordinate-frame rotations with their signs turned).
//
// Order is preference: the city's own provincial 3° grid first, then the 3°
// grids of the provinces around it, then the 6° UTM forms. The provincial
// meridians (3° zones, scale 0.9999, false easting 500 km):
//   105°00′ Hà Nội (also Vĩnh Phúc, Hà Nam, Ninh Bình)
//   104°30′ and 104°45′ west of the city (104°45′: Phú Thọ)
//   105°30′ Bắc Ninh, Hưng Yên
//   106°00′ Hòa Bình
//   106°30′ Thái Nguyên
//   107°00′ Bắc Giang
// A file is offered only the grids that put it near the city, so the far
// meridians only appear for files from the neighbours' offices.

export interface Grid {
  /** Stable key, stored with a converted layer. */
  id: string;
  /** EPSG code of the projected system. */
  epsg: number;
  /** Name shown to the user and written into the layer's source note. */
  label: string;
  /** proj4 definition. */
  proj: string;
}

/** VN-2000 → WGS 84, seven parameters (metres, arc-seconds, parts per million). */
export const VN2000_TOWGS84 = '-191.90441429,-39.30318279,-111.45032835,0.00928836,-0.01975479,0.00427372,0.252906278';

function tm3(meridian: number, epsg: number): Grid {
  const deg = Math.floor(meridian);
  const min = Math.round((meridian - deg) * 60);
  return {
    id: `vn2000-tm3-${deg}${String(min).padStart(2, '0')}`,
    epsg,
    label: `VN-2000 / TM-3 ${deg}°${String(min).padStart(2, '0')}′`,
    proj: `+proj=tmerc +lat_0=0 +lon_0=${meridian} +k=0.9999 +x_0=500000 +y_0=0 +ellps=WGS84 +towgs84=${VN2000_TOWGS84} +units=m +no_defs`,
  };
}

export const GRIDS: readonly Grid[] = [
  tm3(105, 5897),
  tm3(104.5, 9207),
  tm3(104.75, 9208),
  tm3(105.5, 9209),
  tm3(106, 9211),
  tm3(106.5, 9213),
  tm3(107, 9214),
  {
    id: 'vn2000-utm48n',
    epsg: 3405,
    label: 'VN-2000 / UTM 48N',
    proj: `+proj=utm +zone=48 +ellps=WGS84 +towgs84=${VN2000_TOWGS84} +units=m +no_defs`,
  },
  {
    id: 'wgs84-utm48n',
    epsg: 32648,
    label: 'WGS 84 / UTM 48N',
    proj: '+proj=utm +zone=48 +datum=WGS84 +units=m +no_defs',
  },
];

export function gridById(id: string | null | undefined): Grid | undefined {
  return GRIDS.find((g) => g.id === id);
}

export function gridByEpsg(code: number): Grid | undefined {
  return GRIDS.find((g) => g.epsg === code);
}

/**
 * The EPSG code a legacy GeoJSON `crs` name gives: "EPSG:5897", "EPSG::5897",
 * "urn:ogc:def:crs:EPSG::5897" or "urn:ogc:def:crs:EPSG:9.1:5897" (letter case
 * ignored); undefined for a name of another form.
 */
export function epsgFromCrsName(name: string): number | undefined {
  if (name.length > 64) return undefined;
  const m = /^(?:urn:ogc:def:crs:)?EPSG:(?:[0-9.]*:)?(\d{1,6})$/i.exec(name.trim());
  return m ? Number(m[1]) : undefined;
}

/** The `crs` member written into a file exported in `grid`. */
export function crsMember(grid: Grid) {
  return { type: 'name', properties: { name: `urn:ogc:def:crs:EPSG::${grid.epsg}` } };
}

/** The note a converted layer's source carries. */
export function conversionNote(grid: Grid): string {
  return 'Chuyển từ ' + grid.label;
}

/** The declared source followed by the conversion note, when the file was converted. */
export function sourceWithConversion(source: string, grid: Grid | undefined): string {
  return grid ? source + ' · ' + conversionNote(grid) : source;
}
