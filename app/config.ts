// Addresses of the optional online services and the outside portals. The one
// place they are written; every module that needs one imports it from here.
export const CONFIG = {
  /** OpenStreetMap raster tiles ({z}/{x}/{y}). */
  osmRasterTiles: 'https://tile.openstreetmap.org/{z}/{x}/{y}.png',
  osmCopyright: 'https://www.openstreetmap.org/copyright',
  /** OpenFreeMap vector style documents, by flavour. */
  vectorStyleBase: 'https://tiles.openfreemap.org/styles/',
  /** Nominatim place search. */
  nominatimSearch: 'https://nominatim.openstreetmap.org/search',
  /** The city's planning portal. */
  planningPortal: 'https://quyhoach.hanoi.vn/',
  /** The land-use planning portal. */
  landUsePortal: 'https://quyhoachsudungdat.hanoi.gov.vn/',
  /** The national legal-document portal. */
  legalDocumentPortal: 'https://vbpl.vn/',
} as const;
