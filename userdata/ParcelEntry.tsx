// A parcel typed or pasted from its certificate's corner table: the corners,
// the edges, the perimeter and the plane area at once, the parcel drawn on the
// map, each problem by its line. Once the table reads cleanly the parcel goes
// to the import panel's declaration form like a file does; nothing is stored
// before that form's "Thêm vào bản đồ".
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useApp } from '../app/context';
import { featuresBounds } from '../map/geometry';
import type { OverlaySpec } from '../map/types';
import { GRIDS, gridById, type Grid } from './grids';
import { DEFAULT_GRID, formatMetres } from './gridPosition';
import type { ImportPreview } from './importForm';
import { areaText, cornerTable, lengthText, parseParcel, problemText, type Parcel } from './parcel';
import { parcelPreview, parcelShape, type ParcelShape } from './parcelLayer';

/** The overlay drawing the parcel being entered; a click never lists it. */
export const PARCEL_DRAFT_OVERLAY = 'parcel-draft';
const DRAFT_COLOR = '#e2694a';
/** Pause after the last keystroke before the map moves to the parcel. */
const FIT_PAUSE_MS = 500;
const GRID_CAPTION = 'Lưới tọa độ';

interface Drawn {
  parcel: Parcel;
  grid: Grid;
  shape: ParcelShape;
}

export function ParcelEntry({ onPreview }: { onPreview: (preview: ImportPreview | null) => void }) {
  const app = useApp();
  const [text, setText] = useState('');
  const [gridId, setGridId] = useState(DEFAULT_GRID.id);
  const [otherGrids, setOtherGrids] = useState(false);
  const grid = gridById(gridId) ?? DEFAULT_GRID;
  const parcel = useMemo(() => parseParcel(text), [text]);
  const [drawn, setDrawn] = useState<Drawn | null>(null);
  const [failure, setFailure] = useState('');
  const edited = useRef(false);

  // The polygon in WGS 84, once the projection has loaded.
  useEffect(() => {
    let live = true;
    parcelShape(parcel, grid).then(
      (shape) => {
        if (!live) return;
        setFailure('');
        setDrawn({ parcel, grid, shape });
      },
      (e: unknown) => {
        console.warn('[parcel] conversion failed', e);
        if (live) setFailure('Không chuyển được tọa độ sang WGS84.');
      },
    );
    return () => {
      live = false;
    };
  }, [parcel, grid]);

  const current = drawn && drawn.parcel === parcel && drawn.grid === grid ? drawn : null;
  const problems = [...parcel.problems, ...(current?.shape.problems ?? [])];
  const collection = current?.shape.collection ?? null;
  const clean = collection !== null && problems.length === 0;

  // The declaration form follows the table: a clean parcel, or nothing.
  useEffect(() => {
    if (!edited.current || current === null) return;
    onPreview(clean && collection ? parcelPreview(collection, grid) : null);
  }, [current, clean]);

  // The parcel on the map while it is entered; the map moves to it after a pause.
  useEffect(() => {
    const map = app.map.peek();
    if (!map) return;
    if (!collection) {
      map.removeOverlay(PARCEL_DRAFT_OVERLAY);
      return;
    }
    map.setOverlay({ id: PARCEL_DRAFT_OVERLAY, color: DRAFT_COLOR, data: collection as OverlaySpec['data'], visible: true, opacity: 1, dashed: !clean, clickHits: false });
    const box = featuresBounds(collection.features);
    const timer = setTimeout(() => box && map.fitBounds(box, 19), FIT_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [collection, clean]);
  useEffect(() => () => app.map.peek()?.removeOverlay(PARCEL_DRAFT_OVERLAY), []);

  const copy = async () => {
    try {
      if (!navigator.clipboard) return;
      await navigator.clipboard.writeText(cornerTable(parcel.corners));
      app.notify('Đã sao chép danh sách tọa độ.', 'ok');
    } catch {
      // A clipboard that refuses the write gets no message.
    }
  };

  return (
    <section class="panel-section ud-parcel" aria-label="Nhập tọa độ thửa đất">
      <label class="field">
        <span class="field-label">Tọa độ các đỉnh (VN-2000)</span>
        <textarea
          class="textarea ud-parcel-input"
          rows={6}
          spellcheck={false}
          placeholder={'STT  X (m)  Y (m)\n1  2326575,90  588232,08\n2  2326590,12  588255,31\n…'}
          value={text}
          onInput={(e) => {
            edited.current = true;
            setText(e.currentTarget.value);
          }}
        />
      </label>
      <p class="small muted ud-parcel-hint">
        Mỗi dòng một đỉnh theo thứ tự trên giấy chứng nhận: “STT X Y” hoặc “X Y”, cách nhau bởi dấu cách, tab hoặc dấu chấm
        phẩy; dấu thập phân là dấu phẩy hoặc dấu chấm.
      </p>
      <div class="ud-parcel-grid small">
        <span>
          {GRID_CAPTION}: <strong>{grid.label}</strong>
        </span>
        {otherGrids ? (
          <select
            class="select"
            aria-label={GRID_CAPTION}
            value={gridId}
            onChange={(e) => {
              edited.current = true;
              setGridId(e.currentTarget.value);
            }}
          >
            {GRIDS.map((g) => (
              <option key={g.id} value={g.id}>
                {g.label}
              </option>
            ))}
          </select>
        ) : (
          <button type="button" class="link-btn" onClick={() => setOtherGrids(true)}>
            Lưới khác…
          </button>
        )}
      </div>

      {(problems.length > 0 || failure) && text.trim() !== '' && (
        <ul class="callout callout-warn small ud-parcel-problems" role="alert">
          {failure && <li>{failure}</li>}
          {problems.map((p, i) => (
            <li key={i}>{problemText(p)}</li>
          ))}
        </ul>
      )}

      {parcel.corners.length > 0 && (
        <>
          <table class="ud-parcel-table small">
            <thead>
              <tr>
                <th scope="col">STT</th>
                <th scope="col">X (m)</th>
                <th scope="col">Y (m)</th>
                <th scope="col">Cạnh</th>
              </tr>
            </thead>
            <tbody>
              {parcel.corners.map((c, i) => {
                const edge = parcel.edges[i];
                return (
                  <tr key={c.line}>
                    <td>{c.label}</td>
                    <td>{formatMetres(c.x)}</td>
                    <td>{formatMetres(c.y)}</td>
                    <td>{edge ? `${edge.from.label}–${edge.to.label}: ${lengthText(edge.length)}` : ''}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          {parcel.edges.length > 0 && (
            <p class="ud-parcel-measures">
              Chu vi <strong>{lengthText(parcel.perimeter)}</strong> · Diện tích <strong data-testid="parcel-area">{areaText(parcel.area)}</strong>{' '}
              <span class="small muted">(trên mặt phẳng lưới, như giấy chứng nhận)</span>
            </p>
          )}
          <div class="btn-row">
            <button type="button" class="btn btn-small" onClick={() => void copy()}>
              Sao chép danh sách tọa độ
            </button>
          </div>
        </>
      )}
      {!clean && parcel.corners.length > 0 && (
        <p class="small muted">Sửa các dòng báo lỗi để thêm thửa đất vào bản đồ.</p>
      )}
    </section>
  );
}
