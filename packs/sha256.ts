// SHA-256 of bytes as 64 lower-case hexadecimal digits, through the platform's
// digest (pages, workers and the service worker alike).

/** 64 lower-case hexadecimal digits of the SHA-256 of `bytes`. */
export async function sha256Hex(bytes: ArrayBuffer | ArrayBufferView): Promise<string> {
  const data = bytes instanceof ArrayBuffer ? bytes : new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', data as BufferSource));
  let hex = '';
  for (const b of digest) hex += b.toString(16).padStart(2, '0');
  return hex;
}
