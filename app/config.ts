// Addresses of the optional online services and the outside portals. The one
// place they are written; every module that needs one imports it from here.
export const CONFIG = {
  /** OpenStreetMap raster tiles ({z}/{x}/{y}). */
  osmRasterTiles: 'https://tile.openstreetmap.org/{z}/{x}/{y}.png',
  osmCopyright: 'https://www.openstreetmap.org/copyright',
  /** Protomaps, maker of the offline basemap's style and schema. */
  protomapsSite: 'https://protomaps.com/',
  /** OpenMapTiles, the vector-tile schema of the 2021 OpenStreetMap tiles the basemap fills gaps from. */
  openMapTilesSite: 'https://openmaptiles.org/',
  /** OpenFreeMap vector style documents, by flavour. */
  vectorStyleBase: 'https://tiles.openfreemap.org/styles/',
  openFreeMapSite: 'https://openfreemap.org/',
  /** Nominatim place search. */
  nominatimSearch: 'https://nominatim.openstreetmap.org/search',
  nominatimPolicy: 'https://operations.osmfoundation.org/policies/nominatim/',
  /** The city's planning portal. */
  planningPortal: 'https://quyhoach.hanoi.vn/',
  /** The national legal-document portal. */
  legalDocumentPortal: 'https://vbpl.vn/',
  /** Where the shipped ward polygons were published (no licence stated). */
  wardBoundarySource: 'https://github.com/cuongbrilliantSE/ban-do-dan-cu',
  /** Natural Earth, source of the river centre line. */
  naturalEarth: 'https://www.naturalearthdata.com/',
} as const;
