// The text encodings Vietnamese files come in: Unicode (UTF-8), the
// single-byte tables of the pre-Unicode fonts (TCVN3 / ABC, VISCII), the
// Windows code page 1258 and the VNI fonts, which write a letter as its base
// followed by a byte standing for its marks. Every decoder yields composed
// Unicode text (NFC), so names compare and search as if typed.
import type { TextEncoding } from './encodingNames';

export type { TextEncoding } from './encodingNames';

/** A byte table: the characters of bytes 0x80–0xFF, and the control bytes the table uses for letters. */
interface ByteTable {
  high: string;
  low: Readonly<Record<number, string>>;
}

// TCVN 5712:1993 (VN1, the superset of the ABC fonts' VN3 layout).
const TCVN3: ByteTable = {
  high:
    'ÀẢÃÁẠẶẬÈẺẼÉẸỆÌỈĨÍỊÒỎÕÓỌỘỜỞỠỚỢÙỦŨ' +
    '\u00a0ĂÂÊÔƠƯĐăâêôơưđẰ\u0300\u0309\u0303\u0301\u0323àảãáạẲằẳẵắẴ' +
    'ẮẦẨẪẤỀặầẩẫấậèỂẻẽéẹềểễếệìỉỄẾỒĩíịò' +
    'ỔỏõóọồổỗốộờởỡớợùỖủũúụừửữứựỳỷỹýỵỐ',
  low: { 0x01: 'Ú', 0x02: 'Ụ', 0x04: 'Ừ', 0x05: 'Ử', 0x06: 'Ữ', 0x11: 'Ứ', 0x12: 'Ự', 0x13: 'Ỳ', 0x14: 'Ỷ', 0x15: 'Ỹ', 0x16: 'Ý', 0x17: 'Ỵ' },
};

// VISCII (RFC 1456).
const VISCII: ByteTable = {
  high:
    'ẠẮẰẶẤẦẨẬẼẸẾỀỂỄỆỐỒỔỖỘỢỚỜỞỊỎỌỈỦŨỤỲ' +
    'ÕắằặấầẩậẽẹếềểễệốồổỗỠƠộờởịỰỨỪỬơớƯ' +
    'ÀÁÂÃẢĂẳẵÈÉÊẺÌÍĨỳĐứÒÓÔạỷừửÙÚỹỵÝỡư' +
    'àáâãảăữẫèéêẻìíĩỉđựòóôõỏọụùúũủýợỮ',
  low: { 0x02: 'Ẳ', 0x05: 'Ẵ', 0x06: 'Ẫ', 0x14: 'Ỷ', 0x19: 'Ỹ', 0x1e: 'Ỵ' },
};

function decodeTable(bytes: Uint8Array, table: ByteTable): string {
  let out = '';
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    out += b >= 0x80 ? table.high[b - 0x80] : (table.low[b] ?? String.fromCharCode(b));
  }
  return out;
}

// VNI-Windows: bytes of the Windows Latin-1 page, some of which stand for a
// letter of their own and others for the marks of the vowel before them.
// Lower-case forms; the upper-case form of each is the byte 0x20 lower.
const VNI_LETTERS: Readonly<Record<number, string>> = {
  0xf4: 'ơ', 0xf6: 'ư', 0xf1: 'đ', 0xed: 'í', 0xec: 'ì', 0xe6: 'ỉ', 0xf3: 'ĩ', 0xf2: 'ị', 0xee: 'ỵ',
};
const ACUTE = '\u0301';
const GRAVE = '\u0300';
const HOOK = '\u0309';
const TILDE = '\u0303';
const DOT = '\u0323';
const HAT = '\u0302';
const BREVE = '\u0306';
const VNI_MARKS: Readonly<Record<number, string>> = {
  0xf9: ACUTE, 0xf8: GRAVE, 0xfb: HOOK, 0xf5: TILDE, 0xef: DOT,
  0xe2: HAT, 0xe1: HAT + ACUTE, 0xe0: HAT + GRAVE, 0xe5: HAT + HOOK, 0xe3: HAT + TILDE, 0xe4: HAT + DOT,
  0xea: BREVE, 0xe9: BREVE + ACUTE, 0xe8: BREVE + GRAVE, 0xfa: BREVE + HOOK, 0xfc: BREVE + TILDE, 0xeb: BREVE + DOT,
};

let windows1252: TextDecoder | null = null;

function decodeVni(bytes: Uint8Array): string {
  windows1252 ??= new TextDecoder('windows-1252');
  let out = '';
  let plainFrom = 0;
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (b < 0xc0) continue;
    const lower = b >= 0xe0 ? b : b + 0x20;
    const letter = VNI_LETTERS[lower];
    const marks = VNI_MARKS[lower];
    if (letter === undefined && marks === undefined) continue;
    out += windows1252.decode(bytes.subarray(plainFrom, i));
    plainFrom = i + 1;
    out += letter !== undefined ? (b === lower ? letter : letter.toUpperCase()) : marks;
  }
  return out + windows1252.decode(bytes.subarray(plainFrom));
}

const decoders = new Map<string, TextDecoder>();

function platformDecoder(label: string, fatal = false): TextDecoder {
  const key = label + (fatal ? '!' : '');
  let d = decoders.get(key);
  if (!d) decoders.set(key, (d = new TextDecoder(label, { fatal })));
  return d;
}

/** The bytes as Unicode text (composed), in the given encoding; a UTF-8 byte-order mark is dropped. */
export function decodeText(bytes: Uint8Array, encoding: TextEncoding): string {
  switch (encoding) {
    case 'utf-8':
      return platformDecoder('utf-8').decode(bytes).normalize('NFC');
    case 'cp1258':
      return platformDecoder('windows-1258').decode(bytes).normalize('NFC');
    case 'tcvn3':
      return decodeTable(bytes, TCVN3).normalize('NFC');
    case 'viscii':
      return decodeTable(bytes, VISCII).normalize('NFC');
    case 'vni':
      return decodeVni(bytes).normalize('NFC');
  }
}

/** The bytes are UTF-8 and hold something beyond ASCII. */
function isUtf8BeyondAscii(bytes: Uint8Array): boolean {
  let beyond = false;
  for (let i = 0; i < bytes.length; i++) {
    if (bytes[i] >= 0x80) {
      beyond = true;
      break;
    }
  }
  if (!beyond) return false;
  try {
    platformDecoder('utf-8', true).decode(bytes);
    return true;
  } catch {
    return false;
  }
}

/** Vietnamese letters beyond ASCII, as composed characters. */
const VIETNAMESE_LETTER = /[àáâãèéêìíòóôõùúýăđĩũơưạ-ỹÀÁÂÃÈÉÊÌÍÒÓÔÕÙÚÝĂĐĨŨƠƯẠ-Ỹ]/u;
const LOWER = /\p{Ll}/u;
const UPPER = /\p{Lu}/u;
const TONE_MARKS = /[\u0300\u0301\u0303\u0309\u0323]/gu;
const VOWEL_RUNS = /[aăâeêioôơuưy]+/gu;
/** The vowel groups a Vietnamese syllable may have, without their tone. */
const NUCLEI = new Set(
  (
    'a ă â e ê i o ô ơ u ư y ai ao au ay âu ây eo êu ia iê iu oa oă oe oi ôi ơi oo ua uâ uê ui uô uơ uy ưa ưi ươ ưu ' +
    'yê iêu oai oao oay oeo uây uôi uya uyê uyu ươi ươu yêu'
  ).split(' '),
);

/** A word holding letters beyond ASCII reads as one Vietnamese syllable: one vowel group, of those a syllable may have, and one tone. */
function syllableLike(word: string): boolean {
  const decomposed = word.toLowerCase().normalize('NFD');
  const tones = decomposed.match(TONE_MARKS)?.length ?? 0;
  if (tones > 1) return false;
  let bare = decomposed.replace(TONE_MARKS, '').normalize('NFC');
  // "qu" and "gi" before a vowel are consonants.
  bare = bare.replace(/^qu/u, 'q').replace(/^gi(?=[aăâeêoôơuưy])/u, 'g');
  const runs = bare.match(VOWEL_RUNS) ?? [];
  return runs.length === 1 && NUCLEI.has(runs[0]);
}

/**
 * How Vietnamese a decoded text looks: Vietnamese letters count for it (small
 * ones more);
 * other characters beyond ASCII, marks left alone, capitals after small
 * letters within a word and words that cannot be a Vietnamese syllable
 * count against it.
 */
export function vietnameseScore(text: string): number {
  let score = 0;
  for (const word of text.split(/[^\p{L}\p{M}]+/u)) {
    let beyondAscii = false;
    let prevLower = false;
    for (const ch of word) {
      if (ch.charCodeAt(0) < 0x80) {
        prevLower = LOWER.test(ch);
        continue;
      }
      beyondAscii = true;
      // Small letters count more: capitals with marks are rarer.
      if (VIETNAMESE_LETTER.test(ch)) score += LOWER.test(ch) ? 1 : 0.5;
      else score -= 3;
      if (prevLower && UPPER.test(ch)) score -= 2;
      prevLower = LOWER.test(ch);
    }
    if (beyondAscii && !syllableLike(word)) score -= 3;
  }
  return score;
}

/** Most text looked at to guess an encoding. */
const SAMPLE_BYTES = 256 * 1024;

/**
 * The likely encoding of Vietnamese text: UTF-8 when the bytes are valid
 * UTF-8 (or plain ASCII), otherwise the byte encoding whose decoding reads
 * most like Vietnamese.
 */
export function detectEncoding(bytes: Uint8Array): TextEncoding {
  const sample = bytes.length > SAMPLE_BYTES ? bytes.subarray(0, SAMPLE_BYTES) : bytes;
  if (!sample.some((b) => b >= 0x80)) return 'utf-8';
  if (isUtf8BeyondAscii(sample)) return 'utf-8';
  let best: TextEncoding = 'cp1258';
  let bestScore = -Infinity;
  for (const encoding of ['cp1258', 'tcvn3', 'vni', 'viscii'] as const) {
    const score = vietnameseScore(decodeText(sample, encoding));
    if (score > bestScore) {
      best = encoding;
      bestScore = score;
    }
  }
  return best;
}

/** The encoding a Shapefile's `.cpg` names, or undefined for one we do not read. */
export function encodingOfCpg(text: string): TextEncoding | undefined {
  const name = text.trim().toLowerCase().replace(/[\s_-]/g, '');
  if (name === 'utf8' || name === '65001') return 'utf-8';
  if (name === '1258' || name === 'cp1258' || name === 'windows1258' || name === 'ansi1258') return 'cp1258';
  if (name.startsWith('tcvn') || name === 'abc') return 'tcvn3';
  if (name === 'viscii') return 'viscii';
  if (name.startsWith('vni')) return 'vni';
  return undefined;
}
