// The information tab: where the last clicked point lies (coordinates, ward),
// the imported polygons and reference features there, whether the application
// has data for each planning layer, and the way to the official portal.
import { useEffect, useState } from 'preact/hooks';
import { useApp } from '../app/context';
import { CONFIG } from '../app/config';
import { Icon } from '../app/icons';
import { TapMapIllustration } from '../app/illustrations';
import { featureName, type FeatureCollection } from '../userdata/geojson';
import { CATALOG, findCatalogLayer } from './catalog';
import { LegalStatusBadge, MissingDataBadge, Swatch, UserDataBadge } from './badges';
import { WARD_LAYER_ID, coordinateText, propertyRows, referenceHits, wardAt, type UserHit } from './pointInfo';
import type { UserLayer } from '../userdata/userLayer';
import { loadOldUnits, oldUnitLine } from './oldUnits';
import { DEFAULT_GRID, gridPointText, toGridPoint } from '../userdata/gridPosition';
import type { Position } from '../map/geometry';
import './layers.css';

export { PROPERTY_LABELS, propertyRows, wardAt } from './pointInfo';

/** The displayable properties as a two-column list; nothing when there are none. */
export function PropertyList({ properties }: { properties: Record<string, unknown> | null | undefined }) {
  const rows = propertyRows(properties);
  if (rows.length === 0) return null;
  return (
    <dl class="ly-props">
      {rows.map(([label, value], i) => [<dt key={`k${i}`}>{label}</dt>, <dd key={`v${i}`}>{value}</dd>])}
    </dl>
  );
}

/** Two overlapping sheets, drawn like the icon set (which has no copy glyph). */
function CopyGlyph() {
  return (
    <svg class="icon" viewBox="0 0 24 24" width={18} height={18} fill="none" stroke="currentColor" stroke-width="2"
      stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">
      <path d="M9 9h11v11H9zM5 15H4V4h11v1" />
    </svg>
  );
}

/** Writes text to the clipboard and tells so; a missing or refusing clipboard gets no message. */
async function copyText(text: string, notify: (text: string, kind: 'ok') => void, done: string): Promise<void> {
  try {
    if (!navigator.clipboard) return;
    await navigator.clipboard.writeText(text);
    notify(done, 'ok');
  } catch {
    // A clipboard that refuses the write gets no message.
  }
}

/** The point in the city's cadastral grid, worked out once the projection has loaded. */
function GridPositionLine({ position }: { position: Position }) {
  const app = useApp();
  const [text, setText] = useState('');
  useEffect(() => {
    setText('');
    let live = true;
    toGridPoint(DEFAULT_GRID, [position[0], position[1]]).then(
      (p) => {
        if (live) setText(gridPointText(DEFAULT_GRID, p));
      },
      (e: unknown) => console.error('[info] the grid position could not be worked out:', e),
    );
    return () => {
      live = false;
    };
  }, [position[0], position[1]]);
  if (text === '') return null;
  return (
    <div class="ly-grid">
      <span class="ly-grid-text">{text}</span>
      <button
        type="button"
        class="icon-btn ly-copy"
        aria-label="Sao chép vị trí VN-2000"
        title="Sao chép vị trí VN-2000"
        onClick={() => void copyText(text, app.notify, 'Đã sao chép vị trí VN-2000.')}
      >
        <CopyGlyph />
      </button>
    </div>
  );
}

const PLANNING_LAYERS = CATALOG.filter((l) => l.group === 'planning');

export function PointInfoPanel() {
  const app = useApp();
  const selection = app.selection.value;
  // The panel's own copy of the ward boundaries, taken from the shared cache
  // when shown and fetched by itself when missing (also with the layer hidden).
  const [wards, setWards] = useState<FeatureCollection | null>(() => app.refData.peek()[WARD_LAYER_ID] ?? null);

  useEffect(() => {
    if (!selection || wards) return;
    let live = true;
    void app.ensureRefData(WARD_LAYER_ID).then((c) => {
      if (live && c) setWards(c);
    });
    return () => {
      live = false;
    };
  }, [selection, wards]);
  // The wards before 1 July 2025, loaded with the first clicked point.
  const [oldUnits, setOldUnits] = useState<FeatureCollection | null>(null);
  useEffect(() => {
    if (!selection || oldUnits) return;
    let live = true;
    void loadOldUnits().then((c) => {
      if (live && c) setOldUnits(c);
    });
    return () => {
      live = false;
    };
  }, [selection, oldUnits]);

  // The imported polygons there, asked of the worker that holds the user
  // layers' features; asked again when the point or the list changes.
  const userLayers = app.userLayers.value;
  const [userHits, setUserHits] = useState<UserHit<UserLayer>[]>([]);
  useEffect(() => {
    setUserHits([]);
    if (!selection) return;
    let live = true;
    app.userLayerHits(selection.lngLat).then(
      (hits) => {
        if (live) setUserHits(hits);
      },
      (e: unknown) => console.error('[info] imported layers could not be asked:', e),
    );
    return () => {
      live = false;
    };
  }, [selection, userLayers]);

  if (!selection) {
    return (
      <div class="ly-panel ly-empty">
        <TapMapIllustration />
        <p class="muted">
          Chạm hoặc bấm vào một vị trí trên bản đồ để xem phường/xã, các lớp quy hoạch và nguồn pháp lý tại đó.
        </p>
      </div>
    );
  }

  const position = selection.lngLat;
  const coords = coordinateText(position);
  const ward = wards ? wardAt(position, wards) : undefined;
  const oldUnit = oldUnitLine(position, oldUnits);
  const refHits = referenceHits(selection);
  const targetsHere = new Set(userHits.map((h) => h.layer.targetLayerId));

  const copy = () => copyText(coords, app.notify, 'Đã sao chép tọa độ.');

  return (
    <div class="ly-panel ly-info">
      <div class="ly-info-head">
        <div>
          <div class="ly-caption">Vị trí đã chọn</div>
          <div class="ly-coords">{coords}</div>
          <div class="muted ly-ward">
            {ward ? (
              <>
                Thuộc <strong>{ward}</strong> (ranh giới tham khảo)
              </>
            ) : wards ? (
              'Ngoài ranh giới phường/xã trong dữ liệu'
            ) : (
              'Đang xác định phường/xã…'
            )}
          </div>
          {oldUnit && <div class="muted ly-old-unit">{oldUnit}</div>}
        </div>
        <button type="button" class="icon-btn ly-copy" aria-label="Sao chép tọa độ" title="Sao chép tọa độ" onClick={copy}>
          <CopyGlyph />
        </button>
      </div>
      <GridPositionLine position={position} />

      {userHits.length > 0 && (
        <section aria-labelledby="ly-h-user-hits">
          <h3 id="ly-h-user-hits" class="ly-heading">
            Dữ liệu tự nhập tại điểm này
          </h3>
          <ul class="ly-hits">
            {userHits.map(({ layer, feature }) => {
              const target = layer.targetLayerId ? findCatalogLayer(layer.targetLayerId) : undefined;
              return (
                <li key={`${layer.id}:${String(feature.id)}`} class="ly-hit">
                  <div class="ly-hit-head">
                    <Swatch shape="fill" color={layer.color} />
                    <strong>{featureName(feature, layer.title)}</strong>
                    <LegalStatusBadge status={layer.legalStatus} />
                  </div>
                  <div class="muted ly-hit-meta">
                    {layer.title}
                    {target && ` → ${target.title}`}
                    {layer.documentNumber && ` · ${layer.documentNumber}`}
                  </div>
                  <PropertyList properties={feature.properties} />
                </li>
              );
            })}
          </ul>
        </section>
      )}

      {refHits.length > 0 && (
        <section aria-labelledby="ly-h-ref-hits">
          <h3 id="ly-h-ref-hits" class="ly-heading">
            Đối tượng hiện trạng
          </h3>
          <ul class="ly-hits">
            {refHits.map((hit, i) => {
              const layer = findCatalogLayer(hit.overlayId);
              const name = hit.properties.name;
              const title = name != null && name !== '' ? String(name) : (layer?.title ?? 'Đối tượng');
              return (
                <li key={i} class="ly-hit" data-overlay={hit.overlayId}>
                  <div class="ly-hit-head">
                    <Swatch shape="line" color={layer?.color ?? '#999'} />
                    <strong>{title}</strong>
                    {layer && <LegalStatusBadge status={layer.legalStatus} />}
                  </div>
                  {layer && (
                    <div class="muted ly-hit-meta">
                      {layer.title} · Nguồn: {layer.source.name}
                    </div>
                  )}
                  <PropertyList properties={hit.properties} />
                </li>
              );
            })}
          </ul>
        </section>
      )}

      <section aria-labelledby="ly-h-planning">
        <h3 id="ly-h-planning" class="ly-heading">
          Lớp quy hoạch tại điểm này
        </h3>
        <ul class="ly-plan-list">
          {PLANNING_LAYERS.map((layer) => (
            <li key={layer.id} data-layer={layer.id}>
              <Swatch shape="fill" color={layer.color} />
              <span class="ly-plan-title">{layer.title}</span>
              {targetsHere.has(layer.id) ? (
                <UserDataBadge>Có dữ liệu tự nhập</UserDataBadge>
              ) : (
                <MissingDataBadge>Chưa có dữ liệu</MissingDataBadge>
              )}
            </li>
          ))}
        </ul>
        <p class="small muted">
          “Chưa có dữ liệu” nghĩa là ứng dụng chưa có hình học chính thức của lớp — không có nghĩa vị trí này nằm ngoài quy
          hoạch.
        </p>
      </section>

      <a class="btn btn-primary ly-portal" href={CONFIG.planningPortal} target="_blank" rel="noopener noreferrer">
        <Icon name="external" size={16} />
        Tra cứu chính thức trên cổng của Thành phố
      </a>
      <p class="small muted">
        Thông tin chỉ để tham khảo. Muốn xác định chỉ tiêu quy hoạch của thửa đất, hãy đề nghị cơ quan có thẩm quyền cung
        cấp thông tin hoặc chứng chỉ quy hoạch.
      </p>
    </div>
  );
}
