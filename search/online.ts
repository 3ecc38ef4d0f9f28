// Online place search against the Nominatim endpoint. Request starts are kept
// at least ONLINE_MIN_INTERVAL apart across the whole application.
import { CONFIG } from '../app/config';
import { ShownError } from '../app/failure';
import { HANOI_BOUNDS } from '../map/geometry';
import type { SearchResult } from './text';

export const ONLINE_MIN_INTERVAL = 1100;

/** Time (ms, performance clock) of the last request start; 0 = never. One for the application. */
let lastStart = 0;

const sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

/** Builds the request address for `text` (sent as typed, not trimmed). */
export function onlineSearchUrl(text: string, endpoint: string = CONFIG.nominatimSearch): string {
  const [west, south, east, north] = HANOI_BOUNDS;
  const params = new URLSearchParams([
    ['q', text],
    ['format', 'jsonv2'],
    ['countrycodes', 'vn'],
    ['accept-language', 'vi'],
    ['viewbox', [west, north, east, south].join(',')],
    ['bounded', '1'],
    ['limit', '10'],
    ['addressdetails', '0'],
  ]);
  return `${endpoint}?${params.toString()}`;
}

interface NominatimItem {
  place_id?: unknown;
  display_name?: unknown;
  type?: unknown;
  lon?: unknown;
  lat?: unknown;
  boundingbox?: unknown;
}

/** Maps the service's answer (a JSON array) to results, best first. */
export function mapOnlineAnswer(body: unknown): SearchResult[] {
  if (!Array.isArray(body)) return [];
  return body.map((raw, i): SearchResult => {
    const item = (raw ?? {}) as NominatimItem;
    const name = String(item.display_name ?? '');
    const parts = name.split(',');
    const result: SearchResult = {
      id: `osm:${String(item.place_id)}`,
      title: parts[0],
      subtitle: parts.slice(1, 4).join(',').trim(),
      kind: String(item.type ?? ''),
      lon: Number(item.lon),
      lat: Number(item.lat),
      confidence: 'unverified',
      note: 'Kết quả trực tuyến từ Nominatim/OSM, chưa xác minh.',
      source: 'Nominatim © OpenStreetMap contributors',
      score: 10 - i,
    };
    const box = item.boundingbox;
    if (Array.isArray(box) && box.length === 4) {
      const [south, north, west, east] = box.map(Number);
      result.bbox = [west, south, east, north];
    }
    return result;
  });
}

/**
 * Asks the online service for `text`. Throws an Error whose message is the
 * text to show: the service's status, the network layer's or the parser's.
 */
export async function searchOnline(text: string, endpoint: string = CONFIG.nominatimSearch): Promise<SearchResult[]> {
  const url = onlineSearchUrl(text, endpoint);
  // Timers may fire a fraction of a millisecond early: wait until the gap really holds.
  const wait = () => (lastStart === 0 ? 0 : ONLINE_MIN_INTERVAL - (performance.now() - lastStart));
  for (let ms = wait(); ms > 0; ms = wait()) await sleep(Math.ceil(ms));
  lastStart = performance.now();
  const response = await fetch(url, { headers: { Accept: 'application/json' } });
  if (!response.ok) throw new ShownError(`Máy chủ tìm kiếm trực tuyến trả lỗi ${response.status}.`);
  const body: unknown = JSON.parse(await response.text());
  return mapOnlineAnswer(body);
}
