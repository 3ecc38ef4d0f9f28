// Writing user layers back out as GeoJSON files: one layer with its
// declaration as `metadata`, or every layer in one collection with the
// declaration on each feature.
import { exportSlug, loadTextCore, textCoreReady } from '../search/text';
import type { Feature, FeatureCollection } from './geojson';
import { userLayerFeatures, type UserLayer, type UserLayerWithFeatures } from './userLayer';

export const GEOJSON_MEDIA_TYPE = 'application/geo+json';
export const EXPORT_ALL_NAME = 'ordavia-du-lieu-nhap';

/** `name` when it already ends in ".geojson", otherwise `name` + ".geojson". */
export function geoJsonFileName(name: string): string {
  return name.endsWith('.geojson') ? name : name + '.geojson';
}

/** The text written: the collection, with `metadata` as one more member after its own when given. */
export function geoJsonText(collection: object, metadata?: object): string {
  const value = metadata === undefined ? collection : { ...collection, metadata };
  return JSON.stringify(value, null, 2);
}

/** Hands a generated GeoJSON file (UTF-8, two-space indentation) to the user as a download. */
export function downloadGeoJson(collection: object, name: string, metadata?: object): void {
  downloadBlob(new Blob([geoJsonText(collection, metadata)], { type: GEOJSON_MEDIA_TYPE }), geoJsonFileName(name));
}

/** Hands a generated file to the user as a download named `fileName`. */
export function downloadBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download may read the address after this returns; free it later.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/** The `metadata` of a single exported layer, members in this order. */
export function layerMetadata(layer: UserLayer) {
  return {
    title: layer.title,
    legalStatus: layer.legalStatus,
    documentNumber: layer.documentNumber,
    source: layer.sourceNote,
    importedAt: layer.importedAt,
  };
}

/**
 * Downloads one layer as its title's slug + ".geojson", its declaration as
 * `metadata`. The slug comes from the text core, loaded on first need.
 */
export async function exportUserLayer(layer: UserLayer): Promise<void> {
  // Loaded as a rule (the page loads it early); then the download starts at
  // once, within the click that asked for it.
  if (!textCoreReady.peek()) {
    try {
      await loadTextCore();
    } catch (e) {
      console.warn('[export] text core unavailable', e);
      return;
    }
  }
  downloadGeoJson(await userLayerFeatures(layer), exportSlug(layer.title), layerMetadata(layer));
}

const DECLARATION_KEYS = new Set(['_layer', '_status', '_document', '_source']);

/**
 * Every feature of every layer, in list order, its properties followed by the
 * layer's declaration (`_layer`, `_status`, `_document`, `_source`), which
 * replaces properties of those names.
 */
export function allLayersCollection(layers: readonly UserLayerWithFeatures[]): FeatureCollection {
  const features: Feature[] = [];
  for (const layer of layers) {
    for (const f of layer.data.features) {
      const properties: Record<string, unknown> = {};
      for (const key of Object.keys(f.properties ?? {})) {
        if (!DECLARATION_KEYS.has(key)) properties[key] = f.properties[key];
      }
      properties._layer = layer.title;
      properties._status = layer.legalStatus;
      properties._document = layer.documentNumber;
      properties._source = layer.sourceNote;
      features.push({ ...f, properties });
    }
  }
  return { type: 'FeatureCollection', features };
}

/** Downloads every user layer as "ordavia-du-lieu-nhap.geojson". */
export async function exportAllUserLayers(layers: readonly UserLayer[]): Promise<void> {
  const withFeatures: UserLayerWithFeatures[] = [];
  for (const layer of layers) withFeatures.push({ ...layer, data: await userLayerFeatures(layer) });
  downloadGeoJson(allLayersCollection(withFeatures), EXPORT_ALL_NAME);
}
