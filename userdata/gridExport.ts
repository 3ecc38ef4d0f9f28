// Export of a layer converted on import back into the plane grid it came in.
import { exportSlug, loadTextCore, textCoreReady } from '../search/text';
import { downloadGeoJson, layerMetadata } from './export';
import { convertFromWgs84, gridProjection } from './gridConvert';
import type { Grid } from './grids';
import { userLayerFeatures, type UserLayer } from './userLayer';

/** The file name of a layer exported in `grid`: the title's slug and the grid's key. */
export function gridExportName(slug: string, grid: Grid): string {
  return slug + '-' + grid.id;
}

/**
 * Downloads the layer's features in `grid` (metres to the millimetre, the
 * grid named by a `crs` member), its declaration as `metadata`, like the
 * plain export.
 */
export async function exportUserLayerInGrid(layer: UserLayer, grid: Grid): Promise<void> {
  const projection = await gridProjection(grid);
  if (!textCoreReady.peek()) await loadTextCore();
  downloadGeoJson(convertFromWgs84(await userLayerFeatures(layer), projection), gridExportName(exportSlug(layer.title), grid), layerMetadata(layer));
}
