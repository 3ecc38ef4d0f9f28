// The frame around the panels: sidebar (brand, status chips, tabs, panel area,
// footer) and the map area (map view, offline banner, floating buttons,
// toasts). Wide layout from 760 px; narrow layout below with the sidebar as a
// bottom sheet (peek / half / full).
import type { ComponentChildren, Ref } from 'preact';
import { useEffect, useErrorBoundary, useState } from 'preact/hooks';
import { useApp } from './context';
import type { TabId, Toast } from './core';
import { Icon } from './icons';
import { isDesktopHost } from './desktop';
import { Logo } from './Logo';
import { Notice } from './Notice';
import { PANELS } from './panels';
import { TAB_LIST } from './tabs';
import { locateUser } from '../map/mapSync';
import { MSG_ONLINE_FAILED_NO_ARCHIVE } from '../map/basemap';
import { BasemapOffer, basemapPack } from '../packs/BasemapOffer';

export type SheetPosition = 'peek' | 'half' | 'full';

/** The sheet's next position when its handle is pressed. */
export function nextSheet(position: SheetPosition): SheetPosition {
  return position === 'peek' ? 'half' : position === 'half' ? 'full' : 'peek';
}

const NARROW_QUERY = '(max-width: 759px)';

function useNarrow(): boolean {
  const [narrow, setNarrow] = useState(() => window.matchMedia(NARROW_QUERY).matches);
  useEffect(() => {
    const list = window.matchMedia(NARROW_QUERY);
    const onChange = () => setNarrow(list.matches);
    onChange();
    list.addEventListener('change', onChange);
    return () => list.removeEventListener('change', onChange);
  }, []);
  return narrow;
}

export interface AppFrameProps {
  /** Where `AppRoot` creates the map view. */
  mapArea: Ref<HTMLDivElement>;
  toasts: readonly Toast[];
}

export function AppFrame({ mapArea, toasts }: AppFrameProps) {
  const app = useApp();
  const narrow = useNarrow();
  const [sheet, setSheet] = useState<SheetPosition>('half');
  const tab = app.tab.value;
  const entry = TAB_LIST.find((t) => t.id === tab) ?? TAB_LIST[0]!;
  const Panel = PANELS[entry.id];

  const selectTab = (id: TabId) => {
    app.setTab(id);
    if (sheet === 'peek') setSheet('half');
  };

  return (
    <div class={`frame ${narrow ? 'narrow' : 'wide'} sheet-${sheet}${app.startupSettled.value ? '' : ' starting'}`}>
      <aside class="sidebar" aria-label="Bảng điều khiển">
        {narrow ? (
          <button
            type="button"
            class="brand brand-handle"
            aria-label="Thu gọn hoặc mở rộng bảng"
            onClick={() => setSheet(nextSheet(sheet))}
          >
            <span class="grip" aria-hidden="true" />
            <Brand />
          </button>
        ) : (
          <header class="brand">
            <Brand />
          </header>
        )}
        <StatusRow />
        <nav class="tabs" aria-label="Chức năng">
          <div class="tab-list" role="tablist">
            {TAB_LIST.map((t) => (
              <button
                type="button"
                role="tab"
                id={`tab-${t.id}`}
                aria-selected={t.id === tab}
                aria-controls="panel-area"
                class={t.id === tab ? 'tab active' : 'tab'}
                title={t.label}
                onClick={() => selectTab(t.id)}
              >
                <Icon name={t.icon} />
                <span class="tab-label">{t.label}</span>
              </button>
            ))}
          </div>
        </nav>
        <section key={tab} id="panel-area" class="panel-area" role="tabpanel" aria-label={entry.label}>
          <Notice />
          <PanelBoundary>
            <Panel />
          </PanelBoundary>
        </section>
        <footer class="sidebar-footer">
          <button type="button" class="link-btn" onClick={app.openLegal}>
            Điều khoản &amp; quyền riêng tư
          </button>
        </footer>
      </aside>
      <div class="map-area">
        <div class="map-view" ref={mapArea} />
        <OfflineBanner />
        <div class="map-fabs">
          <LocateButton />
          <button type="button" class="fab" aria-label="Lớp bản đồ" title="Lớp bản đồ" onClick={() => selectTab('layers')}>
            <Icon name="layers" />
          </button>
        </div>
        <div class="toasts" role="status" aria-live="polite">
          {toasts.map((toast) => (
            <div key={toast.id} class={`toast toast-${toast.kind}`}>
              {toast.text}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

/**
 * A panel that fails while drawing leaves the frame standing with a sentence
 * in its place; the failure goes to the log. Each tab gets a fresh boundary.
 */
function PanelBoundary({ children }: { children: ComponentChildren }) {
  const [error] = useErrorBoundary((e: unknown) => console.error('[panel]', e));
  return error ? (
    <p class="small muted" role="alert" data-testid="panel-failed">
      Không hiển thị được phần này do lỗi của ứng dụng. Hãy chuyển sang thẻ khác rồi quay lại.
    </p>
  ) : (
    <>{children}</>
  );
}

function Brand() {
  const app = useApp();
  return (
    <>
      {/* The pulse redraws the header on every frame: it waits until the first map is drawn. */}
      <Logo size={42} animated={app.motion.value} pulse={app.startupSettled.value} />
      <span class="brand-text">
        <span class="brand-title">Ordavia</span>
        <span class="brand-subtitle">Bản đồ quy hoạch · nguồn pháp lý minh bạch</span>
      </span>
    </>
  );
}

function StatusRow() {
  const app = useApp();
  const online = app.online.value;
  const battery = app.battery.value;
  return (
    <div class="status-row">
      <span class={online ? 'chip chip-ok' : 'chip chip-warn'}>
        <span class="dot" aria-hidden="true" />
        {online ? 'Trực tuyến' : 'Ngoại tuyến'}
      </span>
      {app.offlineBasemap.value && (
        <span class="chip chip-ok">
          <Icon name="check" size={14} />
          Bản đồ đã lưu
        </span>
      )}
      {app.saving.value && (
        <span class="chip chip-warn">{battery === null ? 'Tiết kiệm pin' : `Tiết kiệm pin · ${battery}%`}</span>
      )}
    </div>
  );
}

function OfflineBanner() {
  const app = useApp();
  if (app.online.value) {
    // Online, but no map server answers and there is no saved map to show.
    if (!app.onlineBasemapFailed.value || app.offlineBasemap.value || !app.offlineSearched.value) return null;
    // The web edition offers the basemap pack in place when the pack list names it (the
    // desktop host carries its basemap in its bundle: without it there is nothing to fetch).
    const pack = isDesktopHost() ? null : basemapPack(app.manifest.value);
    return (
      <div class="map-notice" role="status">
        <Icon name="wifiOff" size={16} />
        {pack ? <BasemapOffer pack={pack} /> : <span>{MSG_ONLINE_FAILED_NO_ARCHIVE}</span>}
      </div>
    );
  }
  return (
    <div class="offline-banner" role="status">
      <Icon name="wifiOff" size={16} />
      <span>
        {app.offlineBasemap.value
          ? 'Mất mạng — đang dùng bản đồ đã lưu trên thiết bị.'
          : 'Mất mạng — chưa có bản đồ lưu sẵn. Vào mục Ngoại tuyến khi có mạng để tải.'}
      </span>
    </div>
  );
}

function LocateButton() {
  const app = useApp();
  return (
    <button
      type="button"
      class="fab"
      aria-label="Định vị vị trí của tôi"
      title="Định vị vị trí của tôi"
      onClick={() => locateUser(app)}
    >
      <Icon name="locate" />
    </button>
  );
}
