// Placeholder shape; the map work replaces this module.
export interface MapClick {
  lngLat: [number, number];
  hits: unknown[];
}
export class MapView {}
