// Export of one layer for other programs: KML (globe viewers, in WGS 84) and
// a zipped Shapefile (desktop GIS), the latter in the plane grid the layer
// was converted from on import, when it was. The writers and the zip code
// are loaded with the first such export.
import { exportSlug, loadTextCore, textCoreReady } from '../search/text';
import { downloadBlob } from './export';
import type { FeatureCollection } from './geojson';
import { convertFromWgs84, gridProjection } from './gridConvert';
import { gridExportName } from './gridExport';
import { gridById, type Grid } from './grids';
import { userLayerFeatures, type UserLayer } from './userLayer';

export type ExportFormat = 'kml' | 'shp';

export const KML_MEDIA_TYPE = 'application/vnd.google-earth.kml+xml';

/** The KML file of a layer's features: its name and bytes. */
export async function layerKml(data: FeatureCollection, title: string, slug: string): Promise<{ name: string; bytes: Uint8Array }> {
  const { kmlText } = await import('./formats/kmlWrite');
  return { name: slug + '.kml', bytes: new TextEncoder().encode(kmlText(data, title)) };
}

/** The zipped Shapefile of a layer's features, in `grid` when given (metres to the millimetre), else in WGS 84. */
export async function layerShapefileZip(data: FeatureCollection, slug: string, grid: Grid | undefined): Promise<{ name: string; bytes: Uint8Array }> {
  const [{ shapefileFiles }, { prjOfGrid, WGS84_PRJ }, { zipSync }] = await Promise.all([
    import('./formats/shapefileWrite'),
    import('./formats/prj'),
    import('@zip'),
  ]);
  const base = grid ? gridExportName(slug, grid) : slug;
  const collection = grid ? (convertFromWgs84(data, await gridProjection(grid)) as FeatureCollection) : data;
  return { name: base + '.zip', bytes: zipSync(shapefileFiles(collection, base, grid ? prjOfGrid(grid) : WGS84_PRJ)) };
}

/** Downloads one layer as KML or as a zipped Shapefile, named by its title's slug. */
export async function exportUserLayerAs(layer: UserLayer, format: ExportFormat): Promise<void> {
  if (!textCoreReady.peek()) await loadTextCore();
  const slug = exportSlug(layer.title);
  const data = await userLayerFeatures(layer);
  const file = format === 'kml' ? await layerKml(data, layer.title, slug) : await layerShapefileZip(data, slug, gridById(layer.sourceGrid));
  downloadBlob(new Blob([file.bytes as BlobPart], { type: format === 'kml' ? KML_MEDIA_TYPE : 'application/zip' }), file.name);
}
