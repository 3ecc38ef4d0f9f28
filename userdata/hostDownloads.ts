// Inside the desktop host a download is saved by the host, which tells the
// page where it went (or that it failed) with an event on the window.
import type { CoreState } from '../app/core';

/** A desktop host's report on a download it handled. */
export interface HostDownloadDetail {
  fileName?: string;
  /** Where the file was saved (for display). */
  path?: string;
  error?: string;
}

/** Events the desktop host dispatches on the window after a download was saved or failed. */
export const HOST_DOWNLOAD_EVENT = 'ordavia-download';
export const HOST_DOWNLOAD_FAILED_EVENT = 'ordavia-download-failed';

/** The toast telling where the host saved a downloaded file. */
export function hostDownloadMessage(detail: HostDownloadDetail | null | undefined): string {
  const where = detail?.path || detail?.fileName;
  return where ? 'Đã lưu tệp vào ' + where + '.' : 'Đã lưu tệp vào thư mục Tải về.';
}

/** The toast telling that the host could not save a downloaded file. */
export function hostDownloadFailedMessage(detail: HostDownloadDetail | null | undefined): string {
  return detail?.fileName ? 'Không lưu được tệp ' + detail.fileName + '.' : 'Không lưu được tệp.';
}

/** Tells the user where each download the host handled went; returns the disposer. */
export function listenForHostDownloads(win: Window, notify: CoreState['notify']): () => void {
  const detail = (event: Event) => (event as CustomEvent<HostDownloadDetail | null>).detail;
  const onSaved = (event: Event) => notify(hostDownloadMessage(detail(event)), 'ok');
  const onFailed = (event: Event) => notify(hostDownloadFailedMessage(detail(event)), 'error');
  win.addEventListener(HOST_DOWNLOAD_EVENT, onSaved);
  win.addEventListener(HOST_DOWNLOAD_FAILED_EVENT, onFailed);
  return () => {
    win.removeEventListener(HOST_DOWNLOAD_EVENT, onSaved);
    win.removeEventListener(HOST_DOWNLOAD_FAILED_EVENT, onFailed);
  };
}
