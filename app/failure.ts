// What the user reads when an operation fails: a Vietnamese sentence saying
// what happened and what to do. The platform's own error text (English, and
// different in every browser) never reaches the screen; callers log it.
//
// Plain functions of their inputs, free of the DOM: the pack store and the
// workers may import this module.

/**
 * A failure whose message is already the finished sentence for the user: it
 * is shown as it stands. Its name stays "Error", so it prints like any error.
 */
export class ShownError extends Error {}

/**
 * The failure of a write whose stored copy, read back, is not what was
 * written: cut short (what a full disk leaves) counts as a full quota, any
 * other difference as a storage failure.
 */
export function storedCopyError(check: 'short' | 'changed'): Error {
  return check === 'short'
    ? new DOMException('The stored copy is shorter than what was written', 'QuotaExceededError')
    : new DOMException('The stored copy differs from what was written', 'UnknownError');
}

/** What went wrong, as far as the user needs to know. */
export type FailureKind =
  /** The connection dropped or the server could not be reached. */
  | 'network'
  /** The browser's storage quota or the disk is full. */
  | 'storage-full'
  /** The browser's storage refused or broke off for another reason (blocked, closed, damaged). */
  | 'storage'
  /** The operation was stopped (by the user or the platform). */
  | 'aborted'
  /** A file the user chose could not be read (moved, deleted, no permission). */
  | 'unreadable'
  /** An answer arrived but could not be understood (not JSON, truncated). */
  | 'bad-answer'
  | 'unknown';

/** The sentences of one operation; kinds without their own sentence use `unknown`. */
export interface FailureTexts {
  /** A failure that carries no error object at all. */
  none: string;
  unknown: string;
  network?: string;
  storageFull?: string;
  storage?: string;
  aborted?: string;
  unreadable?: string;
  badAnswer?: string;
}

const STORAGE_FULL_NAMES = new Set(['QuotaExceededError', 'NS_ERROR_DOM_QUOTA_REACHED', 'NS_ERROR_FILE_NO_DEVICE_SPACE']);
/** DOMException codes of a full quota: QUOTA_EXCEEDED_ERR and Firefox's legacy one. */
const STORAGE_FULL_CODES = new Set([22, 1014]);
/** Failures of IndexedDB other than a full quota (IndexedDB's own names, plus the cache's fallback). */
const STORAGE_NAMES = new Set([
  'UnknownError',
  'InvalidStateError',
  'VersionError',
  'ReadOnlyError',
  'TransactionInactiveError',
  'ConstraintError',
  'DataError',
]);
const UNREADABLE_NAMES = new Set(['NotReadableError', 'NotFoundError', 'NotAllowedError', 'SecurityError']);
/** Text of the network layer's failures in Chromium, Firefox and WebKit. */
const NETWORK_TEXT = /network|fetch|load failed|connection|internet|offline|timed? ?out|body stream|hostname/i;
const STORAGE_FULL_TEXT = /quota|no space|disk (is )?full|not enough space/i;

interface ErrorLike {
  name?: unknown;
  message?: unknown;
  code?: unknown;
}

const isObject = (v: unknown): v is ErrorLike => typeof v === 'object' && v !== null;

/** The kind of a failure, from its name, code and (for the network) message. */
export function failureKind(err: unknown): FailureKind {
  if (!isObject(err)) return 'unknown';
  const name = typeof err.name === 'string' ? err.name : '';
  const message = typeof err.message === 'string' ? err.message : '';
  const code = typeof err.code === 'number' ? err.code : 0;
  if (STORAGE_FULL_NAMES.has(name) || (name !== 'Error' && STORAGE_FULL_CODES.has(code)) || STORAGE_FULL_TEXT.test(message)) {
    return 'storage-full';
  }
  if (name === 'AbortError') return 'aborted';
  if (name === 'NetworkError' || name === 'TimeoutError') return 'network';
  if (name === 'TypeError' && NETWORK_TEXT.test(message)) return 'network';
  if (STORAGE_NAMES.has(name) || /^IndexedDB\b/.test(message)) return 'storage';
  if (UNREADABLE_NAMES.has(name)) return 'unreadable';
  if (name === 'SyntaxError') return 'bad-answer';
  return 'unknown';
}

/**
 * The sentence shown for `err`, the failure of the operation `texts`
 * describes: a `ShownError`'s own message, else the operation's sentence for
 * the kind of failure.
 */
export function failureMessage(texts: FailureTexts, err: unknown): string {
  if (err instanceof ShownError && err.message) return err.message;
  if (!isObject(err)) return texts.none;
  switch (failureKind(err)) {
    case 'network':
      return texts.network ?? texts.unknown;
    case 'storage-full':
      return texts.storageFull ?? texts.unknown;
    case 'storage':
      return texts.storage ?? texts.unknown;
    case 'aborted':
      return texts.aborted ?? texts.unknown;
    case 'unreadable':
      return texts.unreadable ?? texts.unknown;
    case 'bad-answer':
      return texts.badAnswer ?? texts.unknown;
    default:
      return texts.unknown;
  }
}

const FREE_SPACE = 'Hãy xóa bớt gói hoặc dữ liệu rồi thử lại.';
const CLOSE_OTHERS = 'Hãy đóng các cửa sổ khác của ứng dụng rồi thử lại.';

/** Downloading and storing the pack titled `title`. */
export function packInstallTexts(title: string): FailureTexts {
  const pack = `gói “${title}”`;
  return {
    none: 'Tải gói thất bại.',
    unknown: `Tải ${pack} thất bại. Hãy thử lại.`,
    network: `Mất kết nối khi tải ${pack}. Hãy kiểm tra mạng rồi thử lại.`,
    storageFull: `Thiết bị không còn đủ chỗ lưu ${pack}. ${FREE_SPACE}`,
    storage: `Không ghi được ${pack} vào bộ nhớ của ứng dụng. ${CLOSE_OTHERS}`,
    aborted: `Việc tải ${pack} đã dừng giữa chừng. Hãy tải lại.`,
    badAnswer: `Máy chủ gửi ${pack} không đọc được. Hãy thử lại sau.`,
  };
}

/** The pack titled `title` is recorded as installed, but its stored files cannot be read whole. */
export function damagedPackText(title: string): string {
  return `Gói “${title}” trên thiết bị bị hỏng (thiếu tệp hoặc tệp không đúng như khi tải). Hãy xóa gói rồi tải lại ở thẻ Ngoại tuyến.`;
}

/** The list of installed packs is stored but cannot be read. */
export const INSTALLED_LIST_DAMAGED =
  'Không đọc được danh sách gói đã cài trên thiết bị (dữ liệu lưu bị hỏng), nên các gói được xem như chưa cài. Hãy tải lại các gói cần dùng ở thẻ Ngoại tuyến.';

/** Deleting the stored files of the pack titled `title`, or the user's own basemap archive (no title). */
export function packRemoveTexts(title?: string): FailureTexts {
  const what = title === undefined ? 'tệp bản đồ nền riêng' : `gói “${title}”`;
  const sentence = `Không xóa được ${what} khỏi bộ nhớ của ứng dụng. ${CLOSE_OTHERS}`;
  return { none: sentence, unknown: sentence };
}

/** Storing the user's own PMTiles basemap archive. */
export const BASEMAP_STORE_TEXTS: FailureTexts = {
  none: 'Không lưu được tệp.',
  unknown: 'Không lưu được tệp bản đồ nền. Hãy thử lại.',
  storageFull: `Thiết bị không còn đủ chỗ lưu tệp bản đồ nền. ${FREE_SPACE}`,
  storage: `Không ghi được tệp bản đồ nền vào bộ nhớ của ứng dụng. ${CLOSE_OTHERS}`,
  aborted: 'Việc lưu tệp bản đồ nền đã dừng giữa chừng. Hãy mở lại tệp.',
  unreadable: 'Không đọc được tệp đã chọn (tệp có thể đã bị chuyển hoặc xóa). Hãy chọn lại tệp.',
};

/** Keeping a layer the user imported, titled `title`, on the device. */
export function userLayerStoreTexts(title: string): FailureTexts {
  const layer = `lớp “${title}”`;
  const notAdded = 'Lớp chưa được thêm; dữ liệu đã lưu trước đó vẫn giữ nguyên.';
  return {
    none: `Không lưu được ${layer} vào bộ nhớ thiết bị. ${notAdded}`,
    unknown: `Không lưu được ${layer} vào bộ nhớ thiết bị. ${notAdded} Hãy thử lại.`,
    storageFull: `Thiết bị không còn đủ chỗ lưu ${layer}. ${notAdded} ${FREE_SPACE}`,
    storage: `Không ghi được ${layer} vào bộ nhớ của ứng dụng. ${notAdded} ${CLOSE_OTHERS}`,
  };
}

/** A stored layer, named `name` (its title, else its file name), whose data can no longer be read. */
export function unreadableLayerText(name: string): string {
  const layer = name ? `lớp “${name}”` : 'một lớp tự nhập';
  return `Không đọc được ${layer} đã lưu trên thiết bị: dữ liệu lưu bị hỏng. Hãy xóa bản lưu hỏng ở mục “Dữ liệu trên thiết bị” của thẻ Dữ liệu rồi nhập lại tệp gốc.`;
}

/** Asking the online search service. */
export const ONLINE_SEARCH_TEXTS: FailureTexts = {
  none: 'Lỗi tìm trực tuyến.',
  unknown: 'Lỗi tìm trực tuyến. Hãy thử lại sau.',
  network: 'Mất kết nối khi tìm trực tuyến. Hãy kiểm tra mạng rồi thử lại.',
  aborted: 'Việc tìm trực tuyến đã dừng giữa chừng. Hãy thử lại.',
  badAnswer: 'Máy chủ tìm kiếm trực tuyến trả lời không đọc được. Hãy thử lại sau.',
};

/** Reading a file the user brings to import. */
export const FILE_READ_TEXTS: FailureTexts = {
  none: 'Không đọc được tệp.',
  unknown: 'Không đọc được tệp. Hãy chọn lại tệp.',
  unreadable: 'Không đọc được tệp đã chọn (tệp có thể đã bị chuyển hoặc xóa). Hãy chọn lại tệp.',
  aborted: 'Việc đọc tệp đã dừng giữa chừng. Hãy chọn lại tệp.',
};

/** Codes of the platform's position errors (GeolocationPositionError). */
export const POSITION_UNAVAILABLE = 2;
export const POSITION_TIMEOUT = 3;

/** The sentence after "Không định vị được: " for a position error other than a refusal. */
export function locateFailureReason(code: number): string {
  if (code === POSITION_TIMEOUT) return 'quá thời gian chờ tín hiệu vị trí. Hãy thử lại ở nơi thoáng hơn.';
  if (code === POSITION_UNAVAILABLE) return 'thiết bị chưa xác định được vị trí. Hãy bật định vị của máy rồi thử lại.';
  return 'đã xảy ra lỗi khi lấy vị trí. Hãy thử lại.';
}
