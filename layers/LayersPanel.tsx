// The layers tab: every catalog layer by group with its legal status, data
// presence, switch or import shortcut, opacity and legal details on request;
// then the user's imported layers with view, export and delete.
import { useState } from 'preact/hooks';
import { useApp } from '../app/context';
import { Icon } from '../app/icons';
import { EmptyLayersIllustration } from '../app/illustrations';
import type { AppState } from '../app/state';
import { featuresBounds } from '../map/geometry';
import { formatDate, formatNumber } from '../map/format';
import { deleteUserLayer } from '../userdata/deleteLayers';
import { userLayerBounds, userLayerCount, type UserLayer } from '../userdata/userLayer';
import { exportUserLayer } from '../userdata/export';
import { GridExportButton } from '../userdata/GridConversion';
import { FormatExportButtons } from '../userdata/FormatExportButtons';
import {
  CATALOG,
  GROUP_LABELS,
  GROUP_ORDER,
  IMPORT_TARGET_LAYERS,
  LEGAL_STATUS_LABELS,
  VERIFICATION_LABELS,
  dataPresence,
  type CatalogLayer,
} from './catalog';
import { HIDDEN_LAYER } from './refData';
import { LegalStatusBadge, LoadErrorBadge, MissingDataBadge, Swatch, UserDataBadge } from './badges';
import './layers.css';

/** Largest zoom "Xem toàn lớp" fits a reference layer to. */
const FIT_LAYER_MAX_ZOOM = 15;

/** Opacity slider range of layers with shipped data. */
export const OPACITY_MIN = 0.15;
export const OPACITY_STEP = 0.05;

/** Planning and transport layers with neither shipped data nor an imported layer for them. */
export function layersWithoutData(userLayers: readonly Pick<UserLayer, 'targetLayerId'>[]): CatalogLayer[] {
  return IMPORT_TARGET_LAYERS.filter((l) => dataPresence(l, userLayers) === 'missing');
}

/** Leaves the import target for the import tab and opens that tab. */
function openImportFor(app: AppState, layerId: string): void {
  app.setImportTarget(layerId);
  app.setTab('import');
}

export function LayersPanel() {
  const app = useApp();
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const userLayers = app.userLayers.value;
  const missing = layersWithoutData(userLayers).length;

  const toggle = (id: string) => {
    const next = new Set(expanded);
    if (!next.delete(id)) next.add(id);
    setExpanded(next);
  };

  return (
    <div class="ly-panel">
      {missing > 0 && (
        <div class="callout ly-callout">
          <EmptyLayersIllustration />
          <p>
            <strong>{missing} lớp quy hoạch chưa có dữ liệu hình học.</strong> Ứng dụng không tự vẽ ranh giới quy
            hoạch. Khi có tệp GeoJSON từ hồ sơ chính thức, bấm <em>Nhập</em> ở lớp tương ứng.
          </p>
        </div>
      )}
      {GROUP_ORDER.map((group) => (
        <section class="ly-group" key={group} aria-labelledby={`ly-h-${group}`}>
          <h3 id={`ly-h-${group}`} class="ly-heading">
            {GROUP_LABELS[group]}
          </h3>
          {CATALOG.filter((l) => l.group === group).map((layer) => (
            <LayerRow key={layer.id} layer={layer} expanded={expanded.has(layer.id)} onToggle={() => toggle(layer.id)} />
          ))}
        </section>
      ))}
      <section class="ly-group" aria-labelledby="ly-h-user">
        <h3 id="ly-h-user" class="ly-heading">
          {GROUP_LABELS.user}
        </h3>
        {userLayers.length === 0 ? (
          <p class="muted">Chưa có. Vào mục Dữ liệu để nhập GeoJSON.</p>
        ) : (
          userLayers.map((layer) => <UserLayerRow key={layer.id} layer={layer} />)
        )}
      </section>
    </div>
  );
}

function Switch({ on, label, title, onChange }: { on: boolean; label: string; title?: string; onChange(on: boolean): void }) {
  return (
    <label class="switch" title={title}>
      <input
        type="checkbox"
        role="switch"
        checked={on}
        aria-label={label}
        onChange={(e) => onChange((e.currentTarget as HTMLInputElement).checked)}
      />
      <span class="switch-track" />
    </label>
  );
}

function LayerRow({ layer, expanded, onToggle }: { layer: CatalogLayer; expanded: boolean; onToggle(): void }) {
  const app = useApp();
  const state = app.layerState.value[layer.id] ?? HIDDEN_LAYER;
  const status = app.refStatus.value[layer.id];
  const userCount = app.userLayers.value.filter((u) => u.targetLayerId === layer.id).length;
  const presence = dataPresence(layer, app.userLayers.value);
  const shipped = presence === 'shipped';
  const hasData = presence !== 'missing';
  const detailsId = `ly-details-${layer.id}`;

  return (
    <div class="ly-row" data-layer={layer.id} data-on={state.visible && hasData ? '' : undefined}>
      <div class="ly-row-head">
        <Swatch shape={layer.geometry} color={layer.color} />
        <button type="button" class="ly-title" aria-expanded={expanded} aria-controls={detailsId} onClick={onToggle}>
          <span class="ly-name">{layer.title}</span>
          <span class="ly-badges">
            <LegalStatusBadge status={layer.legalStatus} />
            {presence === 'missing' && <MissingDataBadge>Chưa có dữ liệu hình học</MissingDataBadge>}
            {userCount > 0 && <UserDataBadge>{userCount} lớp tự nhập</UserDataBadge>}
            {status === 'loading' && <span class="spinner" aria-hidden="true" />}
            {status === 'error' && <LoadErrorBadge />}
          </span>
        </button>
        {shipped ? (
          <Switch
            on={state.visible}
            label={`Hiện lớp ${layer.title}`}
            title={state.visible ? 'Ẩn lớp' : 'Hiện lớp'}
            onChange={(visible) => app.setLayer(layer.id, { visible })}
          />
        ) : (
          <button type="button" class="btn btn-small ly-import" onClick={() => openImportFor(app, layer.id)}>
            Nhập
          </button>
        )}
      </div>
      {shipped && state.visible && (
        <label class="ly-opacity">
          <span class="muted">Độ đậm</span>
          <input
            type="range"
            min={OPACITY_MIN}
            max={1}
            step={OPACITY_STEP}
            value={state.opacity}
            aria-label={`Độ đậm lớp ${layer.title}`}
            onInput={(e) => app.setLayer(layer.id, { opacity: Number((e.currentTarget as HTMLInputElement).value) })}
          />
        </label>
      )}
      {expanded && <LayerDetails id={detailsId} layer={layer} />}
    </div>
  );
}

function LayerDetails({ id, layer }: { id: string; layer: CatalogLayer }) {
  const app = useApp();
  const data = app.refData.value[layer.id];
  const fit = () => {
    const box = data && featuresBounds(data.features);
    if (box) app.map.value?.fitBounds(box, FIT_LAYER_MAX_ZOOM);
  };
  const source = layer.source;
  return (
    <div class="ly-details" id={id}>
      <p>{layer.description}</p>
      <dl class="ly-facts">
        <dt>Trạng thái</dt>
        <dd>{LEGAL_STATUS_LABELS[layer.legalStatus]}</dd>
        <dt>Ngày ban hành</dt>
        <dd>{formatDate(layer.issuedDate)}</dd>
        <dt>Tỷ lệ</dt>
        <dd>{layer.scale ?? '—'}</dd>
        <dt>Phiên bản</dt>
        <dd>{layer.version}</dd>
        <dt>Cập nhật</dt>
        <dd>{formatDate(layer.updatedAt)}</dd>
        <dt>Nguồn</dt>
        <dd>
          {source.url ? (
            <a href={source.url} target="_blank" rel="noopener noreferrer">
              {source.name}
            </a>
          ) : (
            source.name
          )}
          {source.license && <span class="muted ly-license">{source.license}</span>}
        </dd>
      </dl>
      {layer.documents.length > 0 && (
        <ul class="ly-docs">
          {layer.documents.map((doc) => (
            <li key={doc.number}>
              <div>
                <strong>{doc.number}</strong> ({formatDate(doc.issuedDate)}) — {doc.title}
              </div>
              <div class="muted ly-doc-meta">
                {doc.issuer} · <LegalStatusBadge status={doc.status} /> · {VERIFICATION_LABELS[doc.verification]}
              </div>
              {doc.note && <div class="ly-doc-note">{doc.note}</div>}
            </li>
          ))}
        </ul>
      )}
      {layer.notes && <p class="small ly-notes">{layer.notes}</p>}
      {data && (
        <button type="button" class="btn btn-small" onClick={fit}>
          Xem toàn lớp
        </button>
      )}
    </div>
  );
}

function UserLayerRow({ layer }: { layer: UserLayer }) {
  const app = useApp();
  const stateId = `user-${layer.id}`;
  const visible = (app.layerState.value[stateId] ?? { visible: true }).visible;
  const view = () => {
    const box = userLayerBounds(layer);
    if (box) app.map.value?.fitBounds(box);
  };
  return (
    <div class="ly-row" data-user-layer={layer.id} data-on={visible ? '' : undefined}>
      <div class="ly-row-head">
        <Swatch shape="fill" color={layer.color} />
        <div class="ly-title ly-title-static">
          <span class="ly-name">{layer.title}</span>
          <span class="ly-badges">
            <LegalStatusBadge status={layer.legalStatus} />
            <UserDataBadge>{formatNumber(userLayerCount(layer))} đối tượng</UserDataBadge>
          </span>
        </div>
        <Switch on={visible} label={`Hiện lớp ${layer.title}`} onChange={(v) => app.setLayer(stateId, { visible: v })} />
      </div>
      <div class="btn-row ly-user-actions">
        <button type="button" class="btn btn-small" onClick={view}>
          <Icon name="eye" size={16} />
          Xem
        </button>
        <button type="button" class="btn btn-small" onClick={() => exportUserLayer(layer)}>
          <Icon name="download" size={16} />
          Xuất
        </button>
        <GridExportButton layer={layer} />
        <FormatExportButtons layer={layer} />
        <button type="button" class="btn btn-small btn-danger" onClick={() => void deleteUserLayer(app, layer)}>
          <Icon name="trash" size={16} />
          Xóa
        </button>
      </div>
    </div>
  );
}
