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
 * the network is gone, or the online basemap failed to load (`onlineFailed`:
 * a network that reaches no map server), and one is available; "offline"
 * stays "offline" (the map view shows the raster style when there is no
 * file). An unknown mode follows the rule of "osm", the style the map view
 * shows for any value it does not know.
 */
export function resolveBasemap(
  mode: string,
  online: boolean,
  offlineAvailable: boolean,
  onlineFailed = false,
): EffectiveBasemap {
  if (mode === 'offline') return 'offline';
  if ((!online || onlineFailed) && offlineAvailable) return 'offline';
  if (mode === 'auto' || mode === 'vector') return 'vector';
  return 'osm';
}

/** Said once when the online basemap failed and the offline archive is shown instead. */
export const MSG_ONLINE_FALLBACK = 'Không tải được bản đồ trực tuyến — đang dùng bản đồ đã lưu trên máy.';
/** Said once when the online basemap failed and there is no offline archive to show. */
export const MSG_ONLINE_FAILED_NO_ARCHIVE = 'Không tải được bản đồ trực tuyến. Tải gói bản đồ nền trong mục Ngoại tuyến.';
