// A basemap archive file opened in node (checks and benchmarks over the built
// archive): read by range, as the renderer's source reads it, with tiles handed
// out uncompressed.
import { closeSync, openSync, readSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { Compression, PMTiles, type RangeResponse, type Source } from 'pmtiles';

class FileSource implements Source {
  constructor(private readonly path: string) {}
  getKey(): string {
    return this.path;
  }
  async getBytes(offset: number, length: number): Promise<RangeResponse> {
    const fd = openSync(this.path, 'r');
    try {
      const buf = Buffer.alloc(length);
      const n = readSync(fd, buf, 0, length, offset);
      return { data: buf.buffer.slice(buf.byteOffset, buf.byteOffset + n) };
    } finally {
      closeSync(fd);
    }
  }
}

/** Opens the archive at `path`; `onStored` hears the stored (compressed) size of each piece it unpacks. */
export function openArchiveFile(path: string, onStored?: (bytes: number) => void): PMTiles {
  return new PMTiles(new FileSource(path), undefined, async (buf: ArrayBuffer, compression: Compression) => {
    onStored?.(buf.byteLength);
    if (compression === Compression.None || compression === Compression.Unknown) return buf;
    if (compression !== Compression.Gzip) throw new Error(`archive compression ${compression} is not read here`);
    const out = gunzipSync(new Uint8Array(buf));
    return out.buffer.slice(out.byteOffset, out.byteOffset + out.byteLength);
  });
}
