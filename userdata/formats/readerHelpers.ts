// What several readers share: unpacking a zip, and numbers as spreadsheets write them.
import { GeoJsonError } from '../geojson';
import type { FormatFile } from './formatRead';

/** Largest total a zip may unpack to. */
export const MAX_UNPACKED_BYTES = 4 * 50 * 1024 * 1024;

const NOT_A_ZIP = 'Tệp nén bị hỏng hoặc không phải tệp ZIP.';
const UNPACKS_TOO_LARGE = 'Tệp nén giải nén ra quá lớn (hơn 200 MB).';

/**
 * The entries of a zip whose names `wanted` accepts (folders left out),
 * refused when it is not a zip or unpacks to more than MAX_UNPACKED_BYTES.
 */
export async function unzipEntries(bytes: Uint8Array, wanted: (name: string) => boolean): Promise<FormatFile[]> {
  const { unzipSync } = await import('@zip');
  let total = 0;
  let entries: Record<string, Uint8Array>;
  try {
    entries = unzipSync(bytes, {
      filter(file) {
        if (file.name.endsWith('/') || !wanted(file.name)) return false;
        total += file.originalSize;
        if (total > MAX_UNPACKED_BYTES) throw new GeoJsonError(UNPACKS_TOO_LARGE);
        return true;
      },
    });
  } catch (e) {
    if (e instanceof GeoJsonError) throw e;
    throw new GeoJsonError(NOT_A_ZIP);
  }
  return Object.entries(entries).map(([name, data]) => ({ name, bytes: data }));
}

/** Text that is a finite number in plain decimal notation (as a spreadsheet writes it), as that number. */
export function plainNumber(text: string): number | undefined {
  const t = text.trim();
  if (!/^-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][-+]?\d+)?$/.test(t)) return undefined;
  const n = Number(t);
  return Number.isFinite(n) ? n : undefined;
}
