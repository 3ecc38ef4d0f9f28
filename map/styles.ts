// The three basemap style documents: online raster tiles, the online vector
// style (an address), and the offline vector style over a PMTiles archive,
// whose layers come from the Protomaps basemap style library.
import { layers as protomapsLayers, namedFlavor } from '@protomaps/basemaps';
import type { StyleSpecification } from 'maplibre-gl';
import { CONFIG } from '../app/config';

const LINK_ATTRS = 'target="_blank" rel="noopener noreferrer"';

/** Attribution texts shown by the map's attribution control. */
export const ATTRIBUTION = {
  osm: `© <a href="${CONFIG.osmCopyright}" ${LINK_ATTRS}>OpenStreetMap contributors</a>`,
  protomaps: `<a href="${CONFIG.protomapsSite}" ${LINK_ATTRS}>Protomaps</a>`,
  openmaptiles: `© <a href="${CONFIG.openMapTilesSite}" ${LINK_ATTRS}>OpenMapTiles</a>`,
} as const;

/** Source id of the offline basemap inside its style. */
export const OFFLINE_SOURCE_ID = 'protomaps';

/** Address of the online vector style document: "dark" in the dark theme, "liberty" otherwise. */
export function vectorStyleUrl(dark: boolean): string {
  return `${CONFIG.vectorStyleBase}${dark ? 'dark' : 'liberty'}`;
}

/** Raster tiles from the OpenStreetMap tile service: one source `osm`, one layer `base`. */
export function osmRasterStyle(): StyleSpecification {
  return {
    version: 8,
    sources: {
      osm: {
        type: 'raster',
        tiles: [CONFIG.osmRasterTiles],
        tileSize: 256,
        maxzoom: 19,
        attribution: ATTRIBUTION.osm,
      },
    },
    layers: [{ id: 'base', type: 'raster', source: 'osm' }],
  };
}

/** Joins origin and base path ("/", "/app/", "") so that exactly one slash separates them from `rest`. */
function onOrigin(origin: string, basePath: string, rest: string): string {
  const base = basePath.endsWith('/') ? basePath : `${basePath}/`;
  const lead = base.startsWith('/') ? base : `/${base}`;
  return origin.replace(/\/+$/, '') + lead + rest;
}

/**
 * The offline vector style: source `protomaps` at `archiveUrl`
 * ("pmtiles://" + archive name), the light or dark flavour with Vietnamese
 * labels, glyphs and sprites served by the application's own origin.
 */
export function offlineStyle(archiveUrl: string, dark: boolean, origin: string, basePath: string): StyleSpecification {
  const flavour = dark ? 'dark' : 'light';
  return {
    version: 8,
    glyphs: onOrigin(origin, basePath, 'fonts/{fontstack}/{range}.pbf'),
    sprite: onOrigin(origin, basePath, `sprites/${flavour}`),
    sources: {
      [OFFLINE_SOURCE_ID]: {
        type: 'vector',
        url: archiveUrl,
        // Parts of the archive come from OpenStreetMap vector tiles of the OpenMapTiles schema.
        attribution: `${ATTRIBUTION.protomaps} ${ATTRIBUTION.openmaptiles} ${ATTRIBUTION.osm}`,
      },
    },
    layers: protomapsLayers(OFFLINE_SOURCE_ID, namedFlavor(flavour), { lang: 'vi' }) as StyleSpecification['layers'],
  };
}
