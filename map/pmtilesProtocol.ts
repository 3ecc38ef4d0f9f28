// The application's "pmtiles://" scheme for the renderer: a registry of
// PMTiles archives held in memory, keyed by name, answering source requests
// with a tile description taken from the archive header and tile requests
// with the (decompressed) tile bytes.
import { PMTiles, TileType, type RangeResponse, type Source } from 'pmtiles';

export const PMTILES_SCHEME = 'pmtiles';
const PREFIX = `${PMTILES_SCHEME}://`;
const TILE_URL = /^pmtiles:\/\/(.+)\/(\d+)\/(\d+)\/(\d+)$/;

/** Bytes of a whole archive: an in-memory buffer or a file. */
export type ArchiveBytes = ArrayBuffer | ArrayBufferView | Blob;

/** Size in bytes of an archive's contents. */
export function archiveSize(bytes: ArchiveBytes | null | undefined): number {
  if (!bytes) return 0;
  if (bytes instanceof Blob) return bytes.size;
  return bytes.byteLength;
}

/** Random access by byte range into an archive held in memory (or a file). */
export class MemorySource implements Source {
  readonly #name: string;
  readonly #bytes: Uint8Array | Blob;

  constructor(name: string, bytes: ArchiveBytes) {
    this.#name = name;
    this.#bytes =
      bytes instanceof Blob
        ? bytes
        : bytes instanceof ArrayBuffer
          ? new Uint8Array(bytes)
          : new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }

  getKey(): string {
    return this.#name;
  }

  async getBytes(offset: number, length: number): Promise<RangeResponse> {
    const end = offset + length;
    if (this.#bytes instanceof Blob) return { data: await this.#bytes.slice(offset, end).arrayBuffer() };
    // A copy: the reader may hand the buffer on (to decompression, to the renderer).
    return { data: this.#bytes.slice(offset, end).buffer };
  }
}

/** The subset of the renderer's request parameters the handler reads. */
export interface ProtocolRequest {
  url: string;
  type?: string;
}

/** What the handler answers: a tile description, tile bytes, or nothing. */
export interface ProtocolResponse {
  data: unknown;
}

/** Tile description answered for `pmtiles://name`. */
export interface TileDescription {
  tiles: string[];
  minzoom: number;
  maxzoom: number;
  bounds: [number, number, number, number];
}

/**
 * Registry of open archives answering the renderer's pmtiles:// requests.
 * Adding an archive under a name already present replaces it.
 */
export class PmtilesProtocol {
  readonly #archives = new Map<string, PMTiles>();
  readonly #log: (message: string) => void;

  constructor(log: (message: string) => void = (m) => console.error(m)) {
    this.#log = log;
  }

  /** Registers (or replaces) the archive `name` over the given bytes. */
  add(name: string, bytes: ArchiveBytes): void {
    this.#archives.set(name, new PMTiles(new MemorySource(name, bytes)));
  }

  /** True when an archive is registered under `name`. */
  has(name: string): boolean {
    return this.#archives.has(name);
  }

  #archive(name: string): PMTiles {
    const archive = this.#archives.get(name);
    if (!archive) throw new Error(`PMTiles archive "${name}" is not open`);
    return archive;
  }

  /** Answers one renderer request (the renderer's protocol-handler signature). */
  readonly handle = async (request: ProtocolRequest, abort?: AbortController): Promise<ProtocolResponse> => {
    const signal = abort?.signal;
    if (request.type === 'json') {
      const name = request.url.startsWith(PREFIX) ? request.url.slice(PREFIX.length) : request.url;
      const header = await this.#archive(name).getHeader();
      signal?.throwIfAborted();
      if (!(header.minLon < header.maxLon && header.minLat < header.maxLat)) {
        this.#log(
          `Bounds of PMTiles archive ${header.minLon},${header.minLat},${header.maxLon},${header.maxLat} are not valid.`,
        );
      }
      const description: TileDescription = {
        tiles: [`${PREFIX}${name}/{z}/{x}/{y}`],
        minzoom: header.minZoom,
        maxzoom: header.maxZoom,
        bounds: [header.minLon, header.minLat, header.maxLon, header.maxLat],
      };
      return { data: description };
    }
    const m = TILE_URL.exec(request.url);
    if (!m) throw new Error('Invalid PMTiles protocol URL');
    const archive = this.#archive(m[1]);
    const tile = await archive.getZxy(Number(m[2]), Number(m[3]), Number(m[4]), signal);
    signal?.throwIfAborted();
    if (tile) return { data: new Uint8Array(tile.data) };
    // A vector archive without this tile: empty data, so nothing is drawn and
    // nothing is reported. Other tile types: no data.
    const header = await archive.getHeader();
    if (header.tileType === TileType.Mvt || header.tileType === TileType.Mlt) return { data: new Uint8Array(0) };
    return { data: null };
  };
}
