// The offline tab: install, update and remove the data packs, watch their
// progress, keep a PMTiles basemap of one's own, and see the storage in use.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useApp } from '../app/context';
import { Icon } from '../app/icons';
import { OfflineDeviceIllustration } from '../app/illustrations';
import { formatBytes, formatDate } from '../map/format';
import { isDesktopHost } from '../app/desktop';
import { packBytes, packState, type Pack } from './store';
import { PackProgressBar, StopDownloadButton } from './PackDownload';
import '../layers/layers.css';
import './packs.css';

const controlsPage = () =>
  typeof navigator !== 'undefined' && 'serviceWorker' in navigator && !!navigator.serviceWorker.controller;

export function OfflinePanel() {
  const app = useApp();
  const manifest = app.manifest.value;
  const online = app.online.value;
  const host = isDesktopHost();
  const installed = app.installedPacks.value;
  const progress = app.packProgress.value;
  const storage = app.packStorage.value;
  const userSize = app.userBasemapSize.value;
  const [ready, setReady] = useState(controlsPage);
  const picker = useRef<HTMLInputElement>(null);

  useEffect(() => {
    void app.refreshPackStorage().then(() => setReady(controlsPage()));
    const sw = typeof navigator !== 'undefined' && 'serviceWorker' in navigator ? navigator.serviceWorker : null;
    const onControl = () => setReady(controlsPage());
    sw?.addEventListener('controllerchange', onControl);
    return () => sw?.removeEventListener('controllerchange', onControl);
  }, []);

  const removeOne = (pack: Pack) => {
    if (!window.confirm(`Xóa “${pack.title}” khỏi thiết bị?`)) return;
    void app.deletePack(pack);
  };

  const openArchive = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    if (!file) return;
    try {
      await app.openUserBasemap(file);
    } finally {
      input.value = '';
    }
  };

  const packs = manifest?.packs ?? [];
  const anyRunning = Object.keys(progress).length > 0;
  const allInstalled = packs.every((p) => packState(p, installed) === 'installed');
  const totalBytes = packs.reduce((sum, p) => sum + packBytes(p), 0);

  return (
    <div class="panel-stack pk-panel">
      <div class="callout">
        <OfflineDeviceIllustration />
        <p>
          Tải các gói dưới đây khi có mạng để{' '}
          <strong>mở bản đồ, tìm địa chỉ và xem lớp hiện trạng khi mất Internet</strong>. Dữ liệu được lưu trong bộ
          nhớ trình duyệt của thiết bị này.
        </p>
      </div>

      <div class="pk-ready">
        <span class="muted">Ứng dụng chạy ngoại tuyến</span>
        {host ? (
          <span class="pk-ok" data-testid="offline-ready">Sẵn sàng — ứng dụng nằm trọn trong tệp chạy</span>
        ) : ready ? (
          <span class="pk-ok" data-testid="offline-ready">Sẵn sàng</span>
        ) : (
          <span class="pk-warn" data-testid="offline-ready">Chưa sẵn sàng — tải lại trang một lần khi có mạng</span>
        )}
      </div>

      {!manifest && (
        <p class="small pk-warn" data-testid="no-manifest">
          Không đọc được danh mục gói{online ? '' : ' khi mất mạng'}.
        </p>
      )}

      {packs.length > 0 && (
        <ul class="list pk-list">
          {packs.map((pack) => {
            const state = packState(pack, installed);
            const fraction = progress[pack.id];
            const running = fraction !== undefined;
            return (
              <li class="list-item pk-row" key={pack.id} data-pack={pack.id} data-state={state}>
                <div class="pk-head">
                  <strong class="pk-title">{pack.title}</strong>
                  {state === 'installed' && (
                    <span class="ly-badge ly-status" data-status="approved">Đã lưu</span>
                  )}
                  {state === 'update-available' && (
                    <span class="ly-badge ly-status" data-status="draft">Có bản mới</span>
                  )}
                </div>
                <p class="small muted">{pack.description}</p>
                <p class="small muted">
                  {formatBytes(packBytes(pack))} · phiên bản {pack.version} · dữ liệu {formatDate(pack.builtAt)} ·{' '}
                  {pack.license}
                </p>
                {running && <PackProgressBar pack={pack} fraction={fraction} />}
                <div class="btn-row">
                  {running ? (
                    <StopDownloadButton pack={pack} fraction={fraction} />
                  ) : state === 'installed' ? (
                    <button type="button" class="btn btn-small btn-danger" onClick={() => removeOne(pack)}>
                      <Icon name="trash" size={16} /> Xóa
                    </button>
                  ) : (
                    <button
                      type="button"
                      class="btn btn-small btn-primary"
                      disabled={!online}
                      onClick={() => void app.downloadPack(pack)}
                    >
                      <Icon name="download" size={16} />
                      {state === 'update-available' ? 'Cập nhật' : 'Tải về'}
                    </button>
                  )}
                </div>
              </li>
            );
          })}
        </ul>
      )}

      {packs.length > 0 && (
        <div class="pk-all">
          {!allInstalled && (
            <button
              type="button"
              class="btn btn-primary"
              disabled={!online || anyRunning}
              onClick={() => void app.downloadAllPacks()}
            >
              <Icon name="download" size={16} /> Tải tất cả để dùng ngoại tuyến
            </button>
          )}
          <span class="small muted" data-testid="packs-total">
            Tổng dung lượng các gói: {formatBytes(totalBytes)}.
          </span>
        </div>
      )}

      <section class="panel-section">
        <h3 class="section-heading">Bản đồ nền của riêng bạn (PMTiles)</h3>
        <p class="small muted">
          Gói nền có sẵn chi tiết tới mức phố ở nội đô. Nếu cần chi tiết hơn toàn thành phố, tạo tệp PMTiles bằng công
          cụ trong mã nguồn (xem hướng dẫn OFFLINE-DESIGN) và mở tại đây. Tệp được ưu tiên hơn gói có sẵn.
        </p>
        {userSize !== null ? (
          <div class="btn-row pk-user">
            <span class="ly-badge ly-status" data-status="approved" data-testid="user-basemap">
              Đang dùng tệp riêng · {formatBytes(userSize)}
            </span>
            <button type="button" class="btn btn-small btn-danger" onClick={() => void app.deleteUserBasemap()}>
              Gỡ
            </button>
          </div>
        ) : (
          <div class="btn-row">
            <button type="button" class="btn btn-small" onClick={() => picker.current?.click()}>
              <Icon name="upload" size={16} /> Mở tệp .pmtiles
            </button>
          </div>
        )}
        <input
          ref={picker}
          type="file"
          accept=".pmtiles"
          class="pk-picker"
          data-testid="basemap-picker"
          onChange={(e) => void openArchive(e.currentTarget)}
        />
      </section>

      <section class="panel-section">
        <h3 class="section-heading">Dung lượng</h3>
        {storage && storage.quota > 0 ? (
          <>
            <div class="progress" aria-hidden="true">
              <div class="progress-bar" style={{ width: `${Math.min(1, storage.usage / storage.quota) * 100}%` }} />
            </div>
            <p class="small">
              Đã dùng {formatBytes(storage.usage)} / hạn mức {formatBytes(storage.quota)}
              {storage.persisted ? ' · lưu bền (trình duyệt không tự xóa)' : ' · trình duyệt có thể dọn khi thiếu chỗ'}
            </p>
          </>
        ) : (
          <p class="small muted">Trình duyệt không cung cấp thông tin dung lượng.</p>
        )}
      </section>

      {app.installAvailable.value && (
        <button type="button" class="btn btn-primary" onClick={() => void app.promptInstall()}>
          <Icon name="download" size={16} /> Cài ứng dụng lên thiết bị
        </button>
      )}
    </div>
  );
}
