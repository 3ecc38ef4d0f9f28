// The text encodings Vietnamese files come in, by key and by the name the
// preview shows (the decoders are in textEncodings.ts, loaded with a reader).

export const TEXT_ENCODINGS = ['utf-8', 'tcvn3', 'vni', 'viscii', 'cp1258'] as const;
export type TextEncoding = (typeof TEXT_ENCODINGS)[number];

export const ENCODING_LABELS: Record<TextEncoding, string> = {
  'utf-8': 'Unicode (UTF-8)',
  tcvn3: 'TCVN3 (ABC)',
  vni: 'VNI-Windows',
  viscii: 'VISCII',
  cp1258: 'Windows-1258',
};

export function isTextEncoding(value: unknown): value is TextEncoding {
  return typeof value === 'string' && (TEXT_ENCODINGS as readonly string[]).includes(value);
}
