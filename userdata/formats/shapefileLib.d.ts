// The parts of the Shapefile reading library used here (it ships no types).
declare module 'shapefile/shp/index.js' {
  interface ShpSource {
    bbox: [number, number, number, number];
    read(): Promise<{ done: boolean; value: { type: string; coordinates: unknown } | null }>;
  }
  export default function shp(source: unknown): Promise<ShpSource>;
}
declare module 'shapefile/dbf/index.js' {
  interface DbfSource {
    read(): Promise<{ done: boolean; value: Record<string, unknown> | undefined }>;
  }
  export default function dbf(source: unknown, decoder: { decode(bytes: Uint8Array): string }): Promise<DbfSource>;
}
declare module 'array-source' {
  export default function array(bytes: Uint8Array | ArrayBuffer): unknown;
}
