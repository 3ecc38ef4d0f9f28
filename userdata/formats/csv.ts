// Spreadsheets of points (CSV, or text with tabs or semicolons): a header row
// naming the position columns, one point per row, the other columns as its
// properties. lon/lat (kinh_do/vi_do) are degrees; x/y may be degrees or
// metres, which the import then offers to convert.
import Papa from 'papaparse';
import { GeoJsonError } from '../geojson';
import type { FormatChoice, FormatFile, FormatRead, RawFeature } from './formatRead';
import { plainNumber } from './readerHelpers';
import { decodeText, detectEncoding } from './textEncodings';

const NO_POSITION_COLUMNS =
  'Tệp CSV không có cột tọa độ: hàng tiêu đề cần một cặp cột lon/lat, kinh_do/vi_do hoặc x/y (X/Y theo mét).';

/** Header names folded: lower-case, no marks, no spaces, dashes or underscores. */
function fold(name: string): string {
  return name
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[đĐ]/g, 'd')
    .toLowerCase()
    .replace(/[\s_\-.()]/g, '');
}

/** Pairs of position columns, in order of preference; the first pair is degrees by its names. */
const DEGREE_PAIRS: readonly [readonly string[], readonly string[]][] = [
  [
    ['lon', 'lng', 'long', 'longitude', 'kinhdo'],
    ['lat', 'latitude', 'vido'],
  ],
];
const PLANE_PAIR: readonly [readonly string[], readonly string[]] = [
  ['x', 'toadox', 'east', 'easting'],
  ['y', 'toadoy', 'north', 'northing'],
];

function findPair(headers: readonly string[], pair: readonly [readonly string[], readonly string[]]): [number, number] | null {
  const folded = headers.map(fold);
  const x = folded.findIndex((h) => pair[0].includes(h));
  const y = folded.findIndex((h) => pair[1].includes(h));
  return x >= 0 && y >= 0 ? [x, y] : null;
}

/** A coordinate as a spreadsheet writes it; with a semicolon or tab between columns, a decimal comma too. */
function coordinate(text: string, decimalComma: boolean): number | undefined {
  const t = text.trim();
  return plainNumber(decimalComma ? t.replace(',', '.') : t);
}

export async function readCsv(file: FormatFile, choice: FormatChoice): Promise<FormatRead> {
  const encoding = choice.encoding ?? detectEncoding(file.bytes);
  const text = decodeText(file.bytes, encoding).replace(/^\uFEFF/, '');
  const parsed = Papa.parse<string[]>(text, { skipEmptyLines: 'greedy' });
  const rows = parsed.data;
  const headers = (rows[0] ?? []).map((h) => h.trim());
  let columns: [number, number] | null = null;
  let degrees = false;
  for (const pair of DEGREE_PAIRS) {
    columns = findPair(headers, pair);
    if (columns) {
      degrees = true;
      break;
    }
  }
  columns ??= findPair(headers, PLANE_PAIR);
  if (!columns) throw new GeoJsonError(NO_POSITION_COLUMNS);
  const [xi, yi] = columns;
  const decimalComma = parsed.meta.delimiter !== ',';
  const features: RawFeature[] = [];
  for (let r = 1; r < rows.length; r++) {
    const row = rows[r];
    const properties: Record<string, unknown> = {};
    headers.forEach((h, i) => {
      if (i === xi || i === yi || h === '') return;
      const value = row[i] ?? '';
      properties[h] = plainNumber(value) ?? value;
    });
    const xText = row[xi] ?? '';
    const yText = row[yi] ?? '';
    let geometry: RawFeature['geometry'] = null;
    if (xText.trim() !== '' || yText.trim() !== '') {
      const x = coordinate(xText, decimalComma);
      const y = coordinate(yText, decimalComma);
      if (x === undefined || y === undefined) {
        throw new GeoJsonError(`Dòng ${r + 1} của tệp CSV: tọa độ “${xText}; ${yText}” không phải số.`);
      }
      geometry = { type: 'Point', coordinates: [x, y] };
    }
    features.push({ type: 'Feature', properties, geometry });
  }
  return { collection: { type: 'FeatureCollection', features }, stated: degrees ? { kind: 'wgs84' } : null, encoding };
}
