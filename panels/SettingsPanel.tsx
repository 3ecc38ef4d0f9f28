// The settings panel: every control writes one field through `updateSettings`;
// the panel keeps no state of its own.
import { useApp } from '../app/context';
import { SegmentedControl } from '../app/SegmentedControl';
import { BASEMAP_LABELS } from '../map/basemap';

export const APP_VERSION = '0.2.0';

const THEME_OPTIONS = [
  ['dark', 'Tối'],
  ['light', 'Sáng'],
  ['system', 'Theo máy'],
] as const;

const POWER_OPTIONS = [
  ['auto', 'Tự động'],
  ['on', 'Bật'],
  ['off', 'Tắt'],
] as const;

/** The power-saving explanation, ending with whether saving is in force now. */
export function powerExplanation(battery: number | null, saving: boolean): string {
  return (
    'Tự động bật khi pin ≤ 30% và không sạc' +
    (battery === null ? '' : ` (pin hiện tại ${battery}%)`) +
    '. Khi bật: tắt hiệu ứng, vẽ bản đồ ở độ phân giải 1×, di chuyển bản đồ không chuyển động. Đang ' +
    (saving ? 'bật' : 'tắt') +
    '.'
  );
}

export function SettingsPanel() {
  const app = useApp();
  const settings = app.settings.value;
  const hasOffline = app.offlineBasemap.value !== null;

  return (
    <div class="panel-stack">
      <section class="panel-section">
        <h3 class="section-heading">Giao diện</h3>
        <SegmentedControl
          label="Chủ đề"
          value={settings.theme}
          options={THEME_OPTIONS}
          onChange={(theme) => app.updateSettings({ theme })}
        />
        <p class="muted small">Giao diện tối giúp màn hình OLED đỡ tốn pin khi dùng lâu.</p>
      </section>

      <section class="panel-section">
        <h3 class="section-heading" id="basemap-heading">
          Bản đồ nền
        </h3>
        <div class="radio-list" role="radiogroup" aria-labelledby="basemap-heading">
          {BASEMAP_LABELS.map(([mode, label]) => {
            const disabled = mode === 'offline' && !hasOffline;
            return (
              <label class="radio">
                <input
                  type="radio"
                  name="basemap"
                  value={mode}
                  checked={settings.basemap === mode}
                  disabled={disabled}
                  onChange={() => app.updateSettings({ basemap: mode })}
                  // Choosing the mode already in force tries its online basemap again.
                  onClick={() => settings.basemap === mode && app.updateSettings({ basemap: mode })}
                />
                <span>{disabled ? `${label} — chưa tải gói` : label}</span>
              </label>
            );
          })}
        </div>
      </section>

      <section class="panel-section">
        <h3 class="section-heading">Tiết kiệm năng lượng</h3>
        <SegmentedControl
          label="Tiết kiệm năng lượng"
          value={settings.power}
          options={POWER_OPTIONS}
          onChange={(power) => app.updateSettings({ power })}
        />
        <p class="muted small" data-testid="power-explanation">
          {powerExplanation(app.battery.value, app.saving.value)}
        </p>
      </section>

      <section class="panel-section">
        <h3 class="section-heading">Hiệu ứng &amp; tìm kiếm</h3>
        <label class="check">
          <input
            type="checkbox"
            checked={settings.motion === true}
            onChange={(event) => app.updateSettings({ motion: event.currentTarget.checked })}
          />
          <span>Hiệu ứng động (logo, ghim, chuyển cảnh). Tự tắt khi máy bật “giảm chuyển động”.</span>
        </label>
        <label class="check">
          <input
            type="checkbox"
            checked={settings.onlineFallback === true}
            onChange={(event) => app.updateSettings({ onlineFallback: event.currentTarget.checked })}
          />
          <span>Cho phép nút “Tìm thêm trực tuyến” (gửi nội dung tìm kiếm tới Nominatim/OSM).</span>
        </label>
      </section>

      <section class="panel-section">
        <h3 class="section-heading">Phiên bản</h3>
        <p>{`Ordavia ${APP_VERSION}`}</p>
        <div class="btn-row">
          <button type="button" class="btn" onClick={app.openLegal}>
            Điều khoản &amp; quyền riêng tư
          </button>
        </div>
      </section>
    </div>
  );
}
