// What a layer's stored form was when it was written: the size and SHA-256
// of its text and of the map's copy. Kept in the layer's record, so that a
// write can be read back and compared before the layer counts as stored, and
// a record read at start that no longer matches (a file cut short on a full
// disk, a damaged disk) is found rather than drawn or searched half.
import { sha256Hex } from '../packs/sha256';
import type { LayerBody } from './layerBody';

export interface BodyDigest {
  /** Size in bytes of the text (`LayerBody.blob`). */
  bytes: number;
  sha256: string;
  /** Size and SHA-256 of the map's copy (`LayerBody.drawing`), when the body has one. */
  drawingBytes?: number;
  drawingSha256?: string;
}

/** How a stored body compares with its digest. */
export type BodyCheck = 'same' | 'short' | 'changed';

const isHex = (v: unknown) => typeof v === 'string' && /^[0-9a-f]{64}$/.test(v);
const isSize = (v: unknown) => typeof v === 'number' && Number.isInteger(v) && v >= 0;

export function isBodyDigest(v: unknown): v is BodyDigest {
  if (typeof v !== 'object' || v === null) return false;
  const d = v as Partial<BodyDigest>;
  if (!isSize(d.bytes) || !isHex(d.sha256)) return false;
  if (d.drawingBytes === undefined && d.drawingSha256 === undefined) return true;
  return isSize(d.drawingBytes) && isHex(d.drawingSha256);
}

async function blobDigest(blob: Blob): Promise<string> {
  return sha256Hex(await blob.arrayBuffer());
}

/** The digest of a body as it is now. */
export async function bodyDigest(body: LayerBody): Promise<BodyDigest> {
  const [sha256, drawingSha256] = await Promise.all([blobDigest(body.blob), body.drawing ? blobDigest(body.drawing) : undefined]);
  return {
    bytes: body.blob.size,
    sha256,
    ...(body.drawing && drawingSha256 ? { drawingBytes: body.drawing.size, drawingSha256 } : {}),
  };
}

/** Compares one stored blob with its size and digest; a blob that cannot be read whole is short. */
async function checkBlob(blob: Blob | undefined, bytes: number, sha256: string): Promise<BodyCheck> {
  if (!blob || blob.size < bytes) return 'short';
  if (blob.size !== bytes) return 'changed';
  let data: ArrayBuffer;
  try {
    data = await blob.arrayBuffer();
  } catch {
    return 'short';
  }
  if (data.byteLength < bytes) return 'short';
  return (await sha256Hex(data)) === sha256 ? 'same' : 'changed';
}

/** Whether a stored body is still what its digest says was written. */
export async function checkBody(body: LayerBody, digest: BodyDigest): Promise<BodyCheck> {
  const text = await checkBlob(body.blob, digest.bytes, digest.sha256);
  if (text !== 'same' || digest.drawingSha256 === undefined) return text;
  return checkBlob(body.drawing, digest.drawingBytes ?? 0, digest.drawingSha256);
}
