// Reads a Blob and answers its size and SHA-256, off the page's thread: the
// stored form of a large layer is tens of megabytes, and reading it whole and
// handing it to the digest copies it where the page would have to wait.
import { sha256Hex } from '../packs/sha256';

export interface DigestRequest {
  seq: number;
  blob: Blob;
}

export type DigestAnswer = { seq: number; bytes: number; sha256: string } | { seq: number; error: string };

self.onmessage = async (event: MessageEvent<DigestRequest>) => {
  const { seq, blob } = event.data;
  let answer: DigestAnswer;
  try {
    const data = await blob.arrayBuffer();
    answer = { seq, bytes: data.byteLength, sha256: await sha256Hex(data) };
  } catch (e) {
    answer = { seq, error: String((e as { name?: unknown } | null)?.name ?? e) };
  }
  self.postMessage(answer);
};
