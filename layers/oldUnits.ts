// The wards and communes as they were before 1 July 2025 (a partial set of OSM
// boundaries shipped as data/ref/old-units.geojson): loaded once, when the point
// information first needs it, and looked up like the current wards.
import type { Position } from '../map/geometry';
import { validateGeoJson, type FeatureCollection } from '../userdata/geojson';
import { wardAt } from './pointInfo';
import type { FetchFile } from './refData';

export const OLD_UNITS_PATH = '/data/ref/old-units.geojson';

/** "trước 01/7/2025: Phường Kim Mã" where an old unit covers the position; undefined elsewhere. */
export function oldUnitLine(position: Position, units: FeatureCollection | null | undefined): string | undefined {
  const name = wardAt(position, units);
  return name ? `trước 01/7/2025: ${name}` : undefined;
}

/**
 * The loader of the old units over a given fetch: concurrent calls share one load,
 * a loaded collection is kept, a failed load gives null and is tried again next time.
 */
export function createOldUnitsLoader(fetchFile: FetchFile): () => Promise<FeatureCollection | null> {
  let pending: Promise<FeatureCollection | null> | null = null;
  return () => {
    pending ??= (async () => {
      try {
        const response = await fetchFile(OLD_UNITS_PATH);
        if (!response.ok) throw new Error(`HTTP ${response.status}`);
        return validateGeoJson(await response.json());
      } catch {
        // Like the reference layers: no line rather than an error in the panel.
        pending = null;
        return null;
      }
    })();
    return pending;
  };
}

/** The application's loader (the page's own files). */
export const loadOldUnits = createOldUnitsLoader((path) => fetch(path));
