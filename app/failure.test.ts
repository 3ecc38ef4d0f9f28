import { describe, expect, it } from 'vitest';
import {
  BASEMAP_STORE_TEXTS,
  FILE_READ_TEXTS,
  ONLINE_SEARCH_TEXTS,
  ShownError,
  failureKind,
  failureMessage,
  locateFailureReason,
  packInstallTexts,
  packRemoveTexts,
  type FailureTexts,
} from './failure';
import { MSG_NOT_PMTILES, msgDigestMismatch, msgDownloadFailed, msgNoPackStorage } from '../packs/store';
import { GeoJsonError } from '../userdata/geojson';

const dom = (message: string, name: string) => new DOMException(message, name);

describe('a pack download that fails tells what happened and what to do', () => {
  const texts = packInstallTexts('Bản đồ nền Hà Nội');
  const NETWORK = 'Mất kết nối khi tải gói “Bản đồ nền Hà Nội”. Hãy kiểm tra mạng rồi thử lại.';
  const FULL = 'Thiết bị không còn đủ chỗ lưu gói “Bản đồ nền Hà Nội”. Hãy xóa bớt gói hoặc dữ liệu rồi thử lại.';
  const STORAGE =
    'Không ghi được gói “Bản đồ nền Hà Nội” vào bộ nhớ của ứng dụng. Hãy đóng các cửa sổ khác của ứng dụng rồi thử lại.';
  const UNKNOWN = 'Tải gói “Bản đồ nền Hà Nội” thất bại. Hãy thử lại.';
  it.each<[string, unknown, string]>([
    // The connection cut while the body streams in, or no answer at all, as each engine words it.
    ['Chromium, connection cut mid-body', new TypeError('network error'), NETWORK],
    ['Chromium, no answer', new TypeError('Failed to fetch'), NETWORK],
    ['Firefox, no answer', new TypeError('NetworkError when attempting to fetch resource.'), NETWORK],
    ['Firefox, connection cut mid-body', new TypeError('Error in body stream'), NETWORK],
    ['WebKit, no answer', new TypeError('Load failed'), NETWORK],
    ['WebKit, connection cut', new TypeError('The network connection was lost.'), NETWORK],
    ['a timeout', dom('signal timed out', 'TimeoutError'), NETWORK],
    // Storage.
    ['quota exhausted while storing', dom('Quota exceeded.', 'QuotaExceededError'), FULL],
    ['Firefox legacy quota name', dom('', 'NS_ERROR_DOM_QUOTA_REACHED'), FULL],
    ['quota only in the text', new Error('The quota has been exceeded.'), FULL],
    ['IndexedDB internal failure', dom('Internal error.', 'UnknownError'), STORAGE],
    ['IndexedDB closed under the store', dom('The database connection is closing.', 'InvalidStateError'), STORAGE],
    ['the pack cache failing without an error of its own', new Error('IndexedDB'), STORAGE],
    ['the pack cache blocked by another window', new Error('IndexedDB bị chặn'), STORAGE],
    // Stopped, but not by the user (the panel keeps quiet when the user stopped it).
    ['aborted by the platform', dom('The operation was aborted.', 'AbortError'), 'Việc tải gói “Bản đồ nền Hà Nội” đã dừng giữa chừng. Hãy tải lại.'],
    // The store's own sentences pass unchanged.
    ['a file the server no longer has', new ShownError(msgDownloadFailed('Bản đồ nền Hà Nội', 404)), 'Máy chủ không còn tệp của gói “Bản đồ nền Hà Nội” (lỗi 404), có thể vì gói vừa được cập nhật. Hãy tải lại trang rồi thử lại.'],
    ['a file removed for good', new ShownError(msgDownloadFailed('Bản đồ nền Hà Nội', 410)), 'Máy chủ không còn tệp của gói “Bản đồ nền Hà Nội” (lỗi 410), có thể vì gói vừa được cập nhật. Hãy tải lại trang rồi thử lại.'],
    ['a server failure', new ShownError(msgDownloadFailed('Bản đồ nền Hà Nội', 500)), 'Máy chủ chưa gửi được gói “Bản đồ nền Hà Nội” (lỗi 500). Hãy thử lại sau ít phút.'],
    ['a refusal of the server', new ShownError(msgDownloadFailed('Bản đồ nền Hà Nội', 403)), 'Máy chủ chưa gửi được gói “Bản đồ nền Hà Nội” (lỗi 403). Hãy thử lại sau ít phút.'],
    ['digest mismatch', new ShownError(msgDigestMismatch('Bản đồ nền Hà Nội')), 'Gói “Bản đồ nền Hà Nội” tải về bị hỏng (sai mã kiểm tra) nên chưa được lưu. Hãy tải lại gói.'],
    ['no storage for packs', new ShownError(msgNoPackStorage('Bản đồ nền Hà Nội')), 'Trình duyệt này không cho ứng dụng lưu dữ liệu nên chưa lưu được gói “Bản đồ nền Hà Nội”. Hãy mở ứng dụng trong cửa sổ thường (không ẩn danh) hoặc bằng trình duyệt khác.'],
    // Anything else: a sentence, never the technical text.
    ['a fault of the program', new TypeError("Cannot read properties of undefined (reading 'getReader')"), UNKNOWN],
    ['memory exhausted', new RangeError('Array buffer allocation failed'), UNKNOWN],
    ['a plain error', new Error('boom'), UNKNOWN],
    ['an error without a message', new Error(''), UNKNOWN],
    ['no error object', undefined, 'Tải gói thất bại.'],
    ['a thrown text', 'network error', 'Tải gói thất bại.'],
  ])('%s', (_label, err, message) => {
    expect(failureMessage(texts, err)).toBe(message);
  });
});

describe('other operations', () => {
  it.each<[string, FailureTexts, unknown, string]>([
    ['basemap: quota', BASEMAP_STORE_TEXTS, dom('Quota exceeded.', 'QuotaExceededError'), 'Thiết bị không còn đủ chỗ lưu tệp bản đồ nền. Hãy xóa bớt gói hoặc dữ liệu rồi thử lại.'],
    ['basemap: file gone', BASEMAP_STORE_TEXTS, dom('A requested file or directory could not be found.', 'NotFoundError'), 'Không đọc được tệp đã chọn (tệp có thể đã bị chuyển hoặc xóa). Hãy chọn lại tệp.'],
    ['basemap: not version 3', BASEMAP_STORE_TEXTS, new ShownError(MSG_NOT_PMTILES), 'Tệp không phải PMTiles phiên bản 3.'],
    ['basemap: no storage', BASEMAP_STORE_TEXTS, new ShownError(msgNoPackStorage()), 'Trình duyệt này không cho ứng dụng lưu dữ liệu nên chưa lưu được tệp bản đồ nền. Hãy mở ứng dụng trong cửa sổ thường (không ẩn danh) hoặc bằng trình duyệt khác.'],
    ['basemap: no error object', BASEMAP_STORE_TEXTS, null, 'Không lưu được tệp.'],
    ['online: no answer', ONLINE_SEARCH_TEXTS, new TypeError('Failed to fetch'), 'Mất kết nối khi tìm trực tuyến. Hãy kiểm tra mạng rồi thử lại.'],
    ['online: not JSON', ONLINE_SEARCH_TEXTS, new SyntaxError('Unexpected token \'<\', "<html>" is not valid JSON'), 'Máy chủ tìm kiếm trực tuyến trả lời không đọc được. Hãy thử lại sau.'],
    ['online: service status', ONLINE_SEARCH_TEXTS, new ShownError('Máy chủ tìm kiếm trực tuyến trả lỗi 429.'), 'Máy chủ tìm kiếm trực tuyến trả lỗi 429.'],
    ['online: no error object', ONLINE_SEARCH_TEXTS, undefined, 'Lỗi tìm trực tuyến.'],
    ['import: refusal of the content', FILE_READ_TEXTS, new GeoJsonError('Tệp vượt giới hạn 50 MB.'), 'Tệp vượt giới hạn 50 MB.'],
    ['import: unreadable', FILE_READ_TEXTS, dom('The requested file could not be read.', 'NotReadableError'), 'Không đọc được tệp đã chọn (tệp có thể đã bị chuyển hoặc xóa). Hãy chọn lại tệp.'],
    ['import: anything else', FILE_READ_TEXTS, new Error('worker crashed'), 'Không đọc được tệp. Hãy chọn lại tệp.'],
    ['import: no error object', FILE_READ_TEXTS, null, 'Không đọc được tệp.'],
    ['removing a pack', packRemoveTexts('Lớp tham khảo'), dom('Internal error.', 'UnknownError'), 'Không xóa được gói “Lớp tham khảo” khỏi bộ nhớ của ứng dụng. Hãy đóng các cửa sổ khác của ứng dụng rồi thử lại.'],
    ['removing the own basemap', packRemoveTexts(), undefined, 'Không xóa được tệp bản đồ nền riêng khỏi bộ nhớ của ứng dụng. Hãy đóng các cửa sổ khác của ứng dụng rồi thử lại.'],
  ])('%s', (_label, texts, err, message) => {
    expect(failureMessage(texts, err)).toBe(message);
  });

  it('every sentence of a failure with an error object says what to do', () => {
    const all = [packInstallTexts('X'), packRemoveTexts('X'), BASEMAP_STORE_TEXTS, ONLINE_SEARCH_TEXTS, FILE_READ_TEXTS];
    for (const texts of all) {
      for (const [key, sentence] of Object.entries(texts)) {
        if (key !== 'none') expect(sentence, key).toMatch(/\. Hãy [^.]+\.$/);
      }
    }
  });

  it.each([
    [2, 'thiết bị chưa xác định được vị trí. Hãy bật định vị của máy rồi thử lại.'],
    [3, 'quá thời gian chờ tín hiệu vị trí. Hãy thử lại ở nơi thoáng hơn.'],
    [0, 'đã xảy ra lỗi khi lấy vị trí. Hãy thử lại.'],
  ])('position error %i', (code, reason) => {
    expect(locateFailureReason(code)).toBe(reason);
  });

  it('a shown error prints like any error', () => {
    // Logs and tests compare "Error: …"; the subclass must not change that.
    expect(String(new ShownError('Tệp x bị lỗi.'))).toBe('Error: Tệp x bị lỗi.');
    expect(failureKind(new ShownError('x'))).toBe('unknown');
  });
});
