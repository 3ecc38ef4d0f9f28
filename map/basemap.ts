// Basemap modes: their labels in the settings panel and the rule that turns
// the chosen mode, the network state and the presence of an offline archive
// into the basemap the map actually shows.
import type { BasemapMode, EffectiveBasemap } from './types';

export type { BasemapMode, EffectiveBasemap } from './types';

/** The four modes with their labels, in display order. */
export const BASEMAP_LABELS: ReadonlyArray<readonly [BasemapMode, string]> = [
  ['auto', 'Tự động (trực tuyến, mất mạng thì dùng gói)'],
  ['vector', 'OpenFreeMap — vector trực tuyến'],
  ['osm', 'OpenStreetMap — ảnh nền trực tuyến'],
  ['offline', 'Gói ngoại tuyến trên thiết bị'],
];

/**
 * The effective basemap for a mode. "auto" prefers the online vector basemap
 * whenever online; every online mode falls back to the offline archive when
 * the network is gone and one is available; "offline" stays "offline" (the
 * map view shows the raster style when there is no file). An unknown mode follows the
 * rule of "osm", the style the map view shows for any value it does not know.
 */
export function resolveBasemap(mode: string, online: boolean, offlineAvailable: boolean): EffectiveBasemap {
  if (mode === 'offline') return 'offline';
  if (!online && offlineAvailable) return 'offline';
  if (mode === 'auto' || mode === 'vector') return 'vector';
  return 'osm';
}
