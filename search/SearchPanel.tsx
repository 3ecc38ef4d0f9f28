// The search tab: typed addresses, places and coordinates searched on the
// device (gazetteer + loaded layers), optionally online; choosing a result
// moves the map and drops a pin styled by its confidence.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useApp } from '../app/context';
import { Icon } from '../app/icons';
import { CityRiverIllustration, NoResultsIllustration } from '../app/illustrations';
import { formatNumber } from '../map/format';
import type { AppState } from '../app/state';
import { buildLayerSources, mergeLocalResults, searchLocalLayers, type LayerSearchSource } from './local';
import { ONLINE_SEARCH_TEXTS, failureMessage } from '../app/failure';
import { searchOnline } from './online';
import type { SearchAnswer } from './client';
import { describeQuery, fold, loadTextCore, textCoreReady, type ParsedQuery, type SearchResult } from './text';
import './search.css';

export const CONFIDENCE_LABELS: Readonly<Record<SearchResult['confidence'], string>> = {
  exact: 'Chính xác',
  approx: 'Ước lượng',
  unverified: 'Chưa xác minh',
};

export const EXAMPLE_QUERIES = ['Hồ Hoàn Kiếm', 'Văn Miếu', 'ngõ 165 Cầu Giấy', 'phường Ba Đình', '21.0287, 105.8525'] as const;

/** Pause after the last keystroke before a local search starts. */
export const SEARCH_PAUSE_MS = 220;
const MAX_SHOWN = 25;

/** Key under which two results count as the same place. */
export function dedupeKey(r: SearchResult): string {
  return `${r.title}|${r.lon.toFixed(4)}|${r.lat.toFixed(4)}`;
}

/** Gazetteer results first, then layer results; first of equal keys stays; best 25 by score. */
export function mergeResults(gazetteer: readonly SearchResult[], local: readonly SearchResult[]): SearchResult[] {
  const seen = new Set<string>();
  const merged: SearchResult[] = [];
  for (const r of [...gazetteer, ...local]) {
    const key = dedupeKey(r);
    if (seen.has(key)) continue;
    seen.add(key);
    merged.push(r);
  }
  return merged.sort((a, b) => b.score - a.score).slice(0, MAX_SHOWN);
}

/**
 * True when typed text is not blank but holds nothing to search for: its search key
 * keeps no letter and no number (quotes, dashes, other punctuation, symbols, a lone
 * "/"). Needs the text core.
 */
export function foldsToNothing(text: string): boolean {
  return text.trim() !== '' && !/[\p{L}\p{N}]/u.test(fold(text));
}

/** Matches of the loaded and imported layers shown at most. */
const LOCAL_LIMIT = 10;

/** What one search of typed text found on the device. */
export interface LocalOutcome {
  /** How the search worker read the text (null when blank or when the search failed). */
  kind: ParsedQuery['kind'] | null;
  results: SearchResult[];
  /** True when the search worker failed: the list then holds the loaded layers' matches only. */
  failed: boolean;
  /** The worker's reading of the text, which knows the gazetteer (old ward names); "" when none. */
  description: string;
  /** False when the gazetteer was not open yet as the search ran: its results are still to come. */
  gazetteerOpen: boolean;
}

/**
 * One search of typed text on the device: the worker answers the parse and the
 * gazetteer's results in one trip; an address is also looked up in the loaded layers.
 */
export async function localSearch(app: AppState, text: string, sources: readonly LayerSearchSource[]): Promise<LocalOutcome> {
  // The user layers' features are searched by the worker holding them, meanwhile.
  const inUserLayers = app.searchUserLayers(text, LOCAL_LIMIT).catch((e: unknown) => {
    console.error('[search] the imported layers could not be searched:', e);
    return [] as SearchResult[];
  });
  const gazetteerOpen = app.gazetteer.peek().state === 'ready';
  let answer: SearchAnswer | null = null;
  try {
    answer = await app.searchGazetteer(text, 20);
  } catch (e) {
    console.error('[search] the search worker failed:', e);
  }
  const kind = answer?.parsed?.kind ?? null;
  const user = await inUserLayers;
  const local = kind === 'coordinate' ? [] : mergeLocalResults(searchLocalLayers(text, sources, LOCAL_LIMIT), user, LOCAL_LIMIT);
  return {
    kind,
    results: mergeResults(answer?.results ?? [], local),
    failed: answer === null,
    description: answer?.description ?? '',
    gazetteerOpen,
  };
}

/** Moves the map to a chosen result and pins it by its confidence. */
export function showResultOnMap(app: AppState, result: SearchResult): void {
  const map = app.map.value;
  if (!map) return;
  if (result.bbox && result.kind !== 'coordinate' && result.confidence !== 'exact') map.fitBounds(result.bbox, 17);
  else map.flyTo([result.lon, result.lat], result.kind === 'ward' ? 14 : 17);
  map.showPin([result.lon, result.lat], result.confidence);
}

function GazetteerLine({ app }: { app: AppState }) {
  const status = app.gazetteer.value;
  if (status.state === 'loading') {
    return (
      <p class="search-status small muted" role="status">
        <span class="spinner" aria-hidden="true" /> Đang mở gói địa danh…
      </p>
    );
  }
  if (status.state === 'ready') {
    const builtAt = status.meta?.built_at;
    return (
      <p class="search-status small muted" role="status">
        Gói địa danh: {formatNumber(status.count ?? 0)} mục · SQLite FTS5
        {builtAt ? ` · dữ liệu ${builtAt.slice(0, 10)}` : ''}
      </p>
    );
  }
  if (status.state === 'error') {
    return (
      <p class="search-status small muted" role="status">
        Chưa mở được gói địa danh{app.online.value ? '' : ' (mất mạng và chưa tải gói)'}.{' '}
        <button type="button" class="link-btn" onClick={() => app.reloadGazetteer()}>
          Thử lại
        </button>
      </p>
    );
  }
  return null;
}

function ConfidenceBadge({ result }: { result: SearchResult }) {
  return (
    <span class={`result-badge result-badge-${result.confidence}`} title={result.note}>
      {CONFIDENCE_LABELS[result.confidence] ?? result.confidence}
    </span>
  );
}

function Legend() {
  return (
    <details class="search-legend">
      <summary>Ý nghĩa nhãn kết quả</summary>
      <dl>
        <dt><span class="result-badge result-badge-exact">Chính xác</span></dt>
        <dd>Khớp đúng đối tượng có tọa độ riêng (số nhà, địa điểm, nhà ga) trong dữ liệu có nguồn, hoặc tọa độ bạn nhập.</dd>
        <dt><span class="result-badge result-badge-approx">Ước lượng</span></dt>
        <dd>Chỉ khớp tới đường, ngõ hoặc phường/xã; ghim đặt tại điểm đại diện, không phải vị trí số nhà.</dd>
        <dt><span class="result-badge result-badge-unverified">Chưa xác minh</span></dt>
        <dd>Kết quả tìm trực tuyến hoặc từ dữ liệu bạn tự nhập chưa có nguồn xác thực.</dd>
      </dl>
      <p class="small muted">
        Dữ liệu địa chỉ lấy từ OpenStreetMap (ODbL), không phải cơ sở dữ liệu địa chính. Không tra cứu thửa đất vì chưa có
        nguồn dữ liệu công khai được phép sử dụng.
      </p>
    </details>
  );
}

export function SearchPanel() {
  const app = useApp();
  const [text, setText] = useState('');
  const [results, setResults] = useState<SearchResult[]>([]);
  const [busy, setBusy] = useState(false);
  const [onlineBusy, setOnlineBusy] = useState(false);
  const [elapsed, setElapsed] = useState<number | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [lastSearched, setLastSearched] = useState('');
  const [lastKind, setLastKind] = useState<LocalOutcome['kind']>(null);
  const [failed, setFailed] = useState(false);
  const [gazetteerOpen, setGazetteerOpen] = useState(true);
  const requestNumber = useRef(0);
  const resultsRef = useRef(results);
  resultsRef.current = results;
  const input = useRef<HTMLInputElement>(null);

  const status = app.gazetteer.value;
  const refData = app.refData.value;
  const userLayers = app.userLayers.value;
  // The user layers are searched apart (searchUserLayers); their list still starts a new search.
  const sources = useMemo(() => buildLayerSources(refData, []), [refData, userLayers]);
  const coreReady = textCoreReady.value;
  // The parse line follows every keystroke, from the page's own text core; the
  // worker's answer for the same text replaces it (it names old wards and the new
  // wards that took them).
  const [answered, setAnswered] = useState<{ text: string; description: string }>({ text: '', description: '' });
  const localDescription = useMemo(() => (coreReady ? describeQuery(text) : ''), [text, coreReady]);
  const nothingToSearch = coreReady && foldsToNothing(text);
  const described = nothingToSearch
    ? ''
    : answered.text === text && answered.description !== ''
      ? answered.description
      : localDescription;

  // The gazetteer opens when the panel is first shown once the first map is
  // drawn (see `startupSettled`), at once when there is text to search whatever
  // the map is doing, and again whenever it falls back to idle.
  const settled = app.startupSettled.value;

  // The text core (a WebAssembly module) is compiled once the first map is
  // drawn, or at once when there is text to read before that.
  useEffect(() => {
    if (settled || text !== '') loadTextCore().catch(() => {});
  }, [settled, text !== '']);

  useEffect(() => {
    if (status.state === 'idle' && (settled || text !== '')) app.reloadGazetteer();
  }, [status.state, settled, text !== '']);

  useEffect(() => {
    if (window.matchMedia?.('(min-width: 760px)').matches) input.current?.focus({ preventScroll: true });
  }, []);

  async function runSearch(value: string) {
    const n = ++requestNumber.current;
    setBusy(true);
    const started = performance.now();
    const outcome = await localSearch(app, value, sources);
    if (n !== requestNumber.current) return;
    setElapsed(performance.now() - started);
    setResults(outcome.results);
    setLastKind(outcome.kind);
    setFailed(outcome.failed);
    setGazetteerOpen(outcome.gazetteerOpen);
    setAnswered({ text: value, description: outcome.description });
    setLastSearched(value.trim() === '' ? '' : value);
    setBusy(false);
  }

  // Local search after a pause; a change of gazetteer status or of the loaded layers repeats it.
  useEffect(() => {
    const timer = setTimeout(() => {
      if (text.trim().length >= 2 && !nothingToSearch) void runSearch(text);
      else {
        requestNumber.current++;
        setResults([]);
        setLastSearched('');
        setFailed(false);
        setBusy(false);
      }
    }, SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [text, status, sources, nothingToSearch]);

  function selectResult(result: SearchResult) {
    setSelectedId(result.id);
    showResultOnMap(app, result);
  }

  function onKeyDown(event: KeyboardEvent) {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    const first = resultsRef.current[0];
    void runSearch(text);
    if (first) selectResult(first);
  }

  async function onOnline() {
    if (text.trim() === '') return;
    setOnlineBusy(true);
    try {
      const found = await searchOnline(text);
      if (found.length === 0) app.notify('Không tìm thấy kết quả trực tuyến.', 'info');
      setResults((current) => {
        const ids = new Set(current.map((r) => r.id));
        return [...current, ...found.filter((r) => !ids.has(r.id))];
      });
    } catch (error) {
      console.warn('[search] online', error);
      app.notify(failureMessage(ONLINE_SEARCH_TEXTS, error), 'error');
    } finally {
      setOnlineBusy(false);
    }
  }

  // Results of an address searched before the gazetteer was open are still to come
  // (the search repeats once it is); an open that failed says so in the status line.
  const waiting = lastSearched !== '' && !busy && !failed && !gazetteerOpen && lastKind !== 'coordinate';
  const gazetteerPending = waiting && status.state !== 'error' && status.state !== 'ready';
  const showOnline = !nothingToSearch && lastSearched !== '' && app.online.value && app.settings.value.onlineFallback && lastKind !== 'coordinate';

  return (
    <div class="search-panel panel-stack">
      <div class="search-box">
        <Icon name="search" />
        <input
          ref={input}
          type="search"
          class="search-input"
          placeholder="Số nhà, ngõ, đường, phường/xã, địa danh, tọa độ…"
          aria-label="Tìm kiếm địa chỉ"
          autocomplete="off"
          enterKeyHint="search"
          value={text}
          onInput={(e) => setText((e.currentTarget as HTMLInputElement).value)}
          onKeyDown={onKeyDown}
        />
        {text !== '' && (
          <button
            type="button"
            class="icon-btn search-clear"
            aria-label="Xóa nội dung"
            onClick={() => {
              setText('');
              app.map.value?.clearPin();
            }}
          >
            <Icon name="close" size={18} />
          </button>
        )}
      </div>
      <GazetteerLine app={app} />
      {described !== '' && <p class="search-parse small">Hiểu là: {described}</p>}

      {text === '' && (
        <div class="search-empty">
          <CityRiverIllustration />
          <p class="small muted">
            Gõ có dấu hoặc không dấu. Dữ liệu tìm kiếm chạy ngay trên thiết bị, vẫn dùng được khi mất mạng sau khi tải gói.
          </p>
          <div class="search-chips">
            {EXAMPLE_QUERIES.map((q) => (
              <button type="button" class="example-chip" key={q} onClick={() => setText(q)}>
                {q}
              </button>
            ))}
          </div>
        </div>
      )}

      {busy && results.length === 0 && (
        <div class="search-placeholders" aria-hidden="true">
          <div class="search-placeholder" />
          <div class="search-placeholder" />
          <div class="search-placeholder" />
        </div>
      )}

      {results.length > 0 && (
        <div class="search-results">
          <p class="small muted search-count">
            {results.length} kết quả{elapsed !== null ? ` · ${Math.max(1, Math.round(elapsed))} ms` : ''}
          </p>
          <ul class="search-list">
            {results.map((r) => (
              <li key={r.id}>
                <button
                  type="button"
                  class={`search-row${r.id === selectedId ? ' selected' : ''}`}
                  aria-pressed={r.id === selectedId}
                  onClick={() => selectResult(r)}
                >
                  <ConfidenceBadge result={r} />
                  <span class="search-row-title">{r.title}</span>
                  <span class="search-row-subtitle small muted">{r.subtitle}</span>
                  {r.id === selectedId && (
                    <span class="search-row-note small">
                      {r.note} Nguồn: {r.source}.
                    </span>
                  )}
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}

      {failed && lastSearched !== '' && !busy && (
        <p class="callout callout-danger small" role="alert">
          Bộ tìm kiếm gặp lỗi nên chưa tìm được trong gói địa danh. Hãy thử lại.
        </p>
      )}

      {nothingToSearch && (
        <p class="small muted search-nothing" role="status">
          “{text.trim()}” không có chữ hay số nào để tìm. Hãy gõ số nhà, tên đường, ngõ, phường/xã, địa danh hoặc tọa
          độ, có dấu hay không dấu đều được.
        </p>
      )}

      {gazetteerPending && (
        <p class="small muted search-pending" role="status">
          Kết quả từ gói địa danh cho “{lastSearched}” sẽ hiện ngay khi gói mở xong.
        </p>
      )}

      {lastSearched !== '' && !busy && !failed && !waiting && !nothingToSearch && results.length === 0 && (
        <div class="search-none">
          <NoResultsIllustration />
          <p class="small muted">Không có kết quả trong dữ liệu trên thiết bị cho “{lastSearched}”.</p>
        </div>
      )}

      {showOnline && (
        <button type="button" class="btn search-online" disabled={onlineBusy} onClick={onOnline}>
          {onlineBusy ? <span class="spinner" aria-hidden="true" /> : <Icon name="external" size={16} />}
          Tìm thêm trực tuyến (Nominatim)
        </button>
      )}
      <Legend />
    </div>
  );
}
