// Display rules shared by every panel: sizes, dates and numbers in the
// Vietnamese convention (dot between thousands, decimal comma, dd/mm/yyyy).

const UNITS = ['B', 'KB', 'MB', 'GB'] as const;

/** A byte count as "512 B", "1,5 KB", "17,6 MB" (no thousands separator, units of 1024). */
export function formatBytes(bytes: number): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes <= 0) return '0 B';
  // Whole part of log1024(bytes), capped at GB; counted by comparison so that
  // exact powers of 1024 never fall a unit short through rounding of logs.
  let index = 0;
  while (index < UNITS.length - 1 && bytes >= 1024 ** (index + 1)) index++;
  const value = bytes / 1024 ** index;
  // Byte counts divided by powers of two are exact binary fractions, so
  // toFixed's tie rule (the larger neighbour) rounds ties up as intended.
  const text = index === 0 ? value.toFixed(0) : value.toFixed(1).replace('.', ',');
  return `${text} ${UNITS[index]}`;
}

const DATE_RE = /^(\d{4})-(\d{2})(?:-(\d{2}))?/;

/** "2026-05-13…" → "13/05/2026", "2026-05" → "05/2026", empty → "—", anything else unchanged. */
export function formatDate(text: string | null | undefined): string {
  if (text == null || text === '') return '—';
  const m = DATE_RE.exec(text);
  if (!m) return text;
  return m[3] !== undefined ? `${m[3]}/${m[2]}/${m[1]}` : `${m[2]}/${m[1]}`;
}

/** Plain decimal digits of a non-negative finite number, without exponent. */
function plainDecimal(abs: number): string {
  const s = String(abs);
  if (!/e/i.test(s)) return s;
  // Exponent forms appear only below 1e-6 or from 1e21 on.
  if (abs >= 1) return BigInt(Math.round(abs)).toString();
  return abs.toFixed(20);
}

/**
 * Rounds a plain decimal text half away from zero to at most `decimals`
 * digits; works on the shortest decimal form of the number, so 1.005 with two
 * decimals gives 1.01 as a reader expects.
 */
function roundDecimal(text: string, decimals: number): { int: string; frac: string } {
  const dot = text.indexOf('.');
  let int = dot < 0 ? text : text.slice(0, dot);
  let frac = dot < 0 ? '' : text.slice(dot + 1);
  if (frac.length > decimals) {
    const roundUp = frac.charCodeAt(decimals) >= 53; // '5'
    frac = frac.slice(0, decimals);
    if (roundUp) {
      const digits = (int + frac).split('');
      let i = digits.length - 1;
      while (i >= 0) {
        if (digits[i] === '9') {
          digits[i] = '0';
          i--;
        } else {
          digits[i] = String.fromCharCode(digits[i].charCodeAt(0) + 1);
          break;
        }
      }
      if (i < 0) digits.unshift('1');
      const all = digits.join('');
      int = all.slice(0, all.length - decimals);
      frac = all.slice(all.length - decimals);
    }
  }
  frac = frac.replace(/0+$/, '');
  int = int.replace(/^0+(?=\d)/, '');
  return { int, frac };
}

/**
 * A number in the Vietnamese convention: "1.234,6". At most `maxDecimals`
 * decimals (default 3), rounded half away from zero, trailing zeros dropped.
 * A value that is not a finite number shows as "—".
 */
export function formatNumber(value: number, maxDecimals = 3): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '—';
  const decimals = Math.max(0, Math.min(20, Math.floor(maxDecimals)));
  const { int, frac } = roundDecimal(plainDecimal(Math.abs(value)), decimals);
  const grouped = int.replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  const negative = value < 0 && (int !== '0' || frac !== '');
  return (negative ? '-' : '') + grouped + (frac ? ',' + frac : '');
}
