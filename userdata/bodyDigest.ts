// What a layer's stored form was when it was written: the size and SHA-256
// of its text and of the map's copy. Kept in the layer's record, so that a
// write can be read back and compared before the layer counts as stored, and
// a record read at start that no longer matches (a file cut short on a full
// disk, a damaged disk) is found rather than drawn or searched half. The
// blobs are read and digested in a worker, off the page's thread.
import { sha256Hex } from '../packs/sha256';
import type { LayerBody } from './layerBody';
import type { DigestAnswer, DigestRequest } from './bodyDigestWorker';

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

/** What a blob holds when read whole: its size and SHA-256; rejects when it cannot be read whole. */
type BlobDigest = (blob: Blob) => Promise<{ bytes: number; sha256: string }>;

async function digestHere(blob: Blob): Promise<{ bytes: number; sha256: string }> {
  const data = await blob.arrayBuffer();
  return { bytes: data.byteLength, sha256: await sha256Hex(data) };
}

/** The digests made in a worker of their own (started with the first, kept for the run); in the page where there are no workers. */
function workerDigests(): BlobDigest {
  if (typeof Worker === 'undefined') return digestHere;
  let worker: Worker | null = null;
  let seq = 0;
  const waiting = new Map<number, { ok: (v: { bytes: number; sha256: string }) => void; fail: (e: Error) => void }>();
  const start = () => {
    if (worker) return worker;
    const w = new Worker(new URL('./bodyDigestWorker.ts', import.meta.url), { type: 'module', name: 'ordavia-digest' });
    w.onmessage = (event: MessageEvent<DigestAnswer>) => {
      const answer = event.data;
      const entry = waiting.get(answer.seq);
      if (!entry) return;
      waiting.delete(answer.seq);
      if ('error' in answer) entry.fail(new Error(answer.error));
      else entry.ok(answer);
    };
    w.onerror = (event) => {
      event.preventDefault();
      w.terminate();
      if (worker === w) worker = null;
      for (const entry of waiting.values()) entry.fail(new Error('digest worker stopped'));
      waiting.clear();
    };
    worker = w;
    return w;
  };
  return (blob) =>
    new Promise((ok, fail) => {
      const n = ++seq;
      waiting.set(n, { ok, fail });
      start().postMessage({ seq: n, blob } satisfies DigestRequest);
    });
}

let digestOf: BlobDigest | null = null;
const blobDigest: BlobDigest = (blob) => (digestOf ??= workerDigests())(blob);

/** Digests made or being made, by body: a body's blobs never change. */
const made = new WeakMap<LayerBody, Promise<BodyDigest>>();

/**
 * The digest of a body (made once per body: it can be begun ahead, as soon
 * as the body exists, and the write then finds it ready).
 */
export function bodyDigest(body: LayerBody): Promise<BodyDigest> {
  let digest = made.get(body);
  if (!digest) {
    digest = digestBody(body);
    made.set(body, digest);
    digest.catch(() => made.delete(body));
  }
  return digest;
}

async function digestBody(body: LayerBody): Promise<BodyDigest> {
  const [text, drawing] = await Promise.all([blobDigest(body.blob), body.drawing ? blobDigest(body.drawing) : undefined]);
  return {
    bytes: text.bytes,
    sha256: text.sha256,
    ...(drawing ? { drawingBytes: drawing.bytes, drawingSha256: drawing.sha256 } : {}),
  };
}

/** Compares one stored blob with its size and digest; a blob that cannot be read whole is short. */
async function checkBlob(blob: Blob | undefined, bytes: number, sha256: string): Promise<BodyCheck> {
  if (!blob || blob.size < bytes) return 'short';
  if (blob.size !== bytes) return 'changed';
  let read: { bytes: number; sha256: string };
  try {
    read = await blobDigest(blob);
  } catch {
    return 'short';
  }
  if (read.bytes < bytes) return 'short';
  return read.bytes === bytes && read.sha256 === sha256 ? 'same' : 'changed';
}

/** Whether a stored body is still what its digest says was written. */
export async function checkBody(body: LayerBody, digest: BodyDigest): Promise<BodyCheck> {
  const text = await checkBlob(body.blob, digest.bytes, digest.sha256);
  if (text !== 'same' || digest.drawingSha256 === undefined) return text;
  return checkBlob(body.drawing, digest.drawingBytes ?? 0, digest.drawingSha256);
}
