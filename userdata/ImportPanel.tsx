// The "Dữ liệu" tab: bring a GeoJSON file in (drop or picker), preview its
// statistics, declare what it is, add it to the map and the device; below, the
// user data kept on this device with export and deletion of all of it.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { useApp } from '../app/context';
import { Icon } from '../app/icons';
import { ImportFileIllustration } from '../app/illustrations';
import { formatNumber } from '../map/format';
import { IMPORT_STATUS_ORDER, IMPORT_TARGET_LAYERS, LEGAL_STATUS_LABELS, type LegalStatus } from '../layers/catalog';
import { FILE_READ_TEXTS, ShownError, failureMessage } from '../app/failure';
import { GeoJsonError } from './geojson';
import { ConvertedNote, GridOfferBox, placeGridOffer, type PendingGridOffer } from './GridConversion';
import { gridById, type Grid } from './grids';
import { SourceNote } from './SourceNote';
import { nextMillisecond, readOtherLayers, titleOfLayer, type LayerOfFile } from './allLayers';
import { baseNameOf, type FormatChoice, type SourceInfo } from './formats/formatRead';
import { FORMAT_EXTENSIONS, fileSet } from './formats/fileKinds';
import type { CompanionFile } from './worker/protocol';
import { ConvertibleRefusal, ReadCancelled } from './readClient';
import { droppedFiles, type DroppedFile } from './dropped';
import {
  isReady,
  needsDocumentNumber,
  proposedName,
  statFigures,
  typeLine,
  layerImport,
  type ImportForm,
  type ImportPreview,
} from './importForm';
import { deleteAllUserLayers } from './deleteLayers';
import { UnreadableLayers } from './UnreadableLayers';
import { userLayerCount } from './userLayer';
import { exportAllUserLayers } from './export';
import { ParcelEntry } from './ParcelEntry';
import './userdata.css';

export const ACCEPTED_TYPES =
  '.geojson,.json,application/geo+json,application/json,' + FORMAT_EXTENSIONS.map((e) => '.' + e).join(',');

/** A file taken, with the files chosen or dropped with it (a Shapefile's parts). */
interface TakenFiles {
  main: DroppedFile;
  companions: DroppedFile[];
}

/** The sentence shown when a file cannot be taken; refusals of its content are already sentences. */
function errorText(e: unknown): string {
  if (e !== null && !(e instanceof GeoJsonError)) console.warn('[import]', e);
  return failureMessage(FILE_READ_TEXTS, e);
}

export function ImportPanel() {
  const app = useApp();
  const [preview, setPreview] = useState<ImportPreview | null>(null);
  // A file refused for its coordinate system that a plane grid would place in the city.
  const [gridOffer, setGridOffer] = useState<PendingGridOffer | null>(null);
  // Why the last conversion of the offered file failed.
  const [convertFailure, setConvertFailure] = useState('');
  // The file of an offer stays where it was read until the offer goes.
  useEffect(() => () => gridOffer?.file.drop(), [gridOffer]);
  const [error, setError] = useState('');
  const [dragging, setDragging] = useState(false);
  const [reading, setReading] = useState(false);
  // What is going on while `reading`: a file read, or the offered file converted.
  const [converting, setConverting] = useState(false);
  // How far the current read got (0 to 1), and how to stop it.
  const [progress, setProgress] = useState(0);
  const stopRead = useRef<AbortController | null>(null);
  // The files of the current preview, read again when the user picks another encoding or layer.
  const takenFiles = useRef<TakenFiles | null>(null);
  // What the user picked for the current preview (encoding, layer, grid), for its other layers.
  const takenChoice = useRef<FormatChoice>({});
  // Every layer of a file holding several is to be added, each as a layer of its own.
  const [takeAll, setTakeAll] = useState(false);
  const addingNow = useRef(false);
  const [adding, setAdding] = useState(false);
  // The corner table of a parcel, entered instead of a file.
  const [parcelOpen, setParcelOpen] = useState(false);
  const [form, setForm] = useState<ImportForm>(() => ({
    name: '',
    target: takeTarget(),
    status: 'unverified',
    documentNumber: '',
    source: '',
    consent: false,
  }));
  const picker = useRef<HTMLInputElement>(null);
  // The list of stored layers is read when the panel opens, without waiting
  // for the rest of start-up (reading it takes only the small records).
  useEffect(() => void app.loadUserLayers(), []);
  // Only the latest file taken may set the preview; a panel taken down sets
  // nothing, and its read is stopped.
  const taken = useRef(0);
  useEffect(
    () => () => {
      taken.current = -1;
      // A layer being added is finished even when the panel goes.
      if (!addingNow.current) stopRead.current?.abort();
    },
    [],
  );

  /** The import target the layers panel left, if it is one the form offers (taken once). */
  function takeTarget(): string {
    const value = app.takeImportTarget();
    return IMPORT_TARGET_LAYERS.some((l) => l.id === value) ? value : '';
  }

  const layers = app.userLayers.value;
  const totalFeatures = layers.reduce((sum, l) => sum + userLayerCount(l), 0);
  const ready = isReady(preview, form) && !adding;
  const update = (changes: Partial<ImportForm>) => setForm((f) => ({ ...f, ...changes }));

  /** Takes the files chosen or dropped together: a Shapefile's parts as one, else the first file. */
  function takeFiles(files: readonly DroppedFile[]) {
    const set = fileSet(files);
    if (!set) return;
    takenFiles.current = set;
    void takeFile(set.main, set.companions);
  }

  /** Reads the current files again with the encoding or layer the user picked. */
  function retake(choice: FormatChoice) {
    const set = takenFiles.current;
    if (set) void takeFile(set.main, set.companions, choice);
  }

  /** The files chosen with the one read, as a read is given them. */
  function companionsOf(files: readonly DroppedFile[]): Promise<CompanionFile[]> {
    return Promise.all(files.map(async (c) => ({ name: c.name, file: c instanceof Blob ? c : await c.arrayBuffer() })));
  }

  /** The other layers of the previewed file, each read and validated; null (the refusal shown) when one is refused. */
  async function otherLayers(source: SourceInfo, signal: AbortSignal): Promise<LayerOfFile[] | null> {
    const set = takenFiles.current;
    if (!set || !source.layers || source.layer === undefined) return [];
    try {
      // Each layer in the encoding the user picked, else the one its texts suggest; a grid chosen for one is not guessed for the others.
      const read = async (choice: FormatChoice, stop: AbortSignal) =>
        app.readUserLayerFile(set.main, undefined, stop, { companions: await companionsOf(set.companions), choice });
      return await readOtherLayers(read, source.layers, source.layer, { encoding: takenChoice.current.encoding }, signal);
    } catch (e) {
      if (!(e instanceof ReadCancelled) && taken.current !== -1) setError(errorText(e));
      return null;
    }
  }

  /** Starts a read (of a file, or of the offered file converted): its ticket and its stop. */
  function beginRead(convertingNow: boolean): { ticket: number; stop: AbortController } {
    const ticket = ++taken.current;
    setParcelOpen(false);
    stopRead.current?.abort();
    const stop = new AbortController();
    stopRead.current = stop;
    setReading(true);
    setConverting(convertingNow);
    setProgress(0);
    return { ticket, stop };
  }

  async function takeFile(file: DroppedFile | null | undefined, companions: readonly DroppedFile[] = [], choice?: FormatChoice) {
    if (!file) return;
    const { ticket, stop } = beginRead(false);
    setError('');
    setGridOffer(null);
    takenChoice.current = choice ?? {};
    if (!choice) setTakeAll(false);
    try {
      const { stats, body, read, source } = await app.readUserLayerFile(
        file,
        (p) => {
          if (taken.current === ticket) setProgress(p.fraction);
        },
        stop.signal,
        { companions: await companionsOf(companions), choice },
      );
      if (taken.current !== ticket) return;
      setPreview({ fileName: file.name, body, stats, read, source, grid: gridById(source?.grid ?? source?.chosenGrid) });
      // A file read again with another encoding or layer keeps the name the user may have typed.
      if (!choice) update({ name: source ? baseNameOf(file.name) : proposedName(file.name) });
    } catch (e) {
      if (taken.current !== ticket) return;
      setPreview(null);
      // A cancelled read leaves the panel as it was before the file was taken.
      if (e instanceof ReadCancelled) return;
      const offer = e instanceof ConvertibleRefusal ? await placeGridOffer(file.name, e, app) : null;
      if (taken.current !== ticket) {
        offer?.file.drop();
        return;
      }
      if (offer) {
        setConvertFailure('');
        setGridOffer(offer);
      } else {
        if (e instanceof ConvertibleRefusal) e.drop();
        setError(errorText(e));
      }
    } finally {
      if (taken.current === ticket) setReading(false);
    }
  }

  /** Converts the offered file by `grid`, with the read's progress and stop; a stop leaves the offer as it was. */
  async function convertOffer(offer: PendingGridOffer, grid: Grid) {
    const { ticket, stop } = beginRead(true);
    setConvertFailure('');
    try {
      const { stats, body, read, source } = await offer.file.convert(
        grid.id,
        (p) => {
          if (taken.current === ticket) setProgress(p.fraction);
        },
        stop.signal,
      );
      if (taken.current !== ticket) return;
      setGridOffer(null);
      setPreview({ fileName: offer.fileName, body, stats, read, source, grid });
      update({ name: source ? baseNameOf(offer.fileName) : proposedName(offer.fileName) });
    } catch (e) {
      if (taken.current !== ticket || e instanceof ReadCancelled) return;
      if (e !== null && !(e instanceof GeoJsonError)) console.warn('[import] conversion', e);
      setConvertFailure(e instanceof Error && e.message ? e.message : 'Không chuyển được hệ tọa độ.');
    } finally {
      if (taken.current === ticket) setReading(false);
    }
  }

  /** Drops the preview, and the work still going on for it. */
  function dropPreview() {
    stopRead.current?.abort();
    stopRead.current = null;
    setPreview(null);
  }

  function cancelRead() {
    stopRead.current?.abort();
  }

  function onPicked(e: JSX.TargetedEvent<HTMLInputElement>) {
    const input = e.currentTarget;
    const files = Array.from(input.files ?? []);
    // Let the same file be chosen again later.
    input.value = '';
    takeFiles(files);
  }

  function onDragOver(e: JSX.TargetedDragEvent<HTMLDivElement>) {
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
    if (!dragging) setDragging(true);
  }

  function onDragLeave(e: JSX.TargetedDragEvent<HTMLDivElement>) {
    // Moving onto a child of the zone is not leaving it.
    const next = e.relatedTarget as Node | null;
    if (next && e.currentTarget.contains(next)) return;
    setDragging(false);
  }

  function onDrop(e: JSX.TargetedDragEvent<HTMLDivElement>) {
    e.preventDefault();
    setDragging(false);
    // The first file of a drop is taken, or the parts of a Shapefile together.
    droppedFiles(e.dataTransfer).then(
      (files) => takeFiles(files),
      () => setError(errorText(null)),
    );
  }

  async function add() {
    if (!preview || !isReady(preview, form) || adding) return;
    setAdding(true);
    setError('');
    addingNow.current = true;
    // The other layers of a file taken whole are read first; their reads go if nothing is added.
    const others = new AbortController();
    const all = takeAll && preview.source?.layers ? preview.source : null;
    const added: string[] = [];
    try {
      const rest = all ? await otherLayers(all, others.signal) : [];
      if (rest === null) {
        others.abort();
        addingNow.current = false;
        if (taken.current !== -1) setAdding(false);
        return;
      }
      const body = await preview.body;
      // The map moves to the layer as it is added, so the renderer cuts its
      // tiles for the view they are shown in, not for the old view first.
      if (preview.stats.bbox) app.map.peek()?.fitBounds(preview.stats.bbox);
      const first = await app.importUserLayer(layerImport(form, all ? titleOfLayer(form.name, all.layer!) : form.name, preview, body));
      added.push(first.id);
      let count = preview.stats.count;
      for (const { layer, result } of rest) {
        // A layer's id is the time it was made, to the millisecond.
        await nextMillisecond();
        const grid = gridById(result.source?.grid);
        const next = await app.importUserLayer(layerImport(form, titleOfLayer(form.name, layer), { ...result, fileName: preview.fileName, grid }, await result.body));
        added.push(next.id);
        count += result.stats.count;
      }
      app.notify(
        (all ? 'Đã thêm ' + formatNumber(rest.length + 1) + ' lớp, tổng ' : 'Đã thêm ') +
          formatNumber(count) +
          ' đối tượng. Dữ liệu chỉ lưu trên thiết bị này.',
        'ok',
      );
      setParcelOpen(false);
    } catch (e) {
      // A layer that could not be stored says why; stored features that
      // cannot be rebuilt: the preview goes, nothing is added (a file taken
      // whole is added whole or not at all).
      others.abort();
      if (added.length > 0) await app.removeUserLayers(added).catch(() => {});
      app.notify(e instanceof ShownError ? e.message : 'Không đọc được tệp.', 'error');
    } finally {
      if (addingNow.current) {
        addingNow.current = false;
        if (taken.current !== -1) {
          setPreview(null);
          setForm((f) => ({ ...f, consent: false, documentNumber: '', source: '' }));
          if (picker.current) picker.current.value = '';
          setAdding(false);
        }
      }
    }
  }

  function onSubmit(e: JSX.TargetedEvent<HTMLFormElement>) {
    e.preventDefault();
    void add();
  }

  const figures = preview ? statFigures(preview.stats) : null;
  const docRequired = needsDocumentNumber(form.status);

  return (
    <div class="panel-stack ud-panel">
      <div
        class={'ud-drop' + (dragging ? ' ud-drop-over' : '')}
        data-testid="drop-zone"
        aria-busy={reading}
        onDragEnter={onDragOver}
        onDragOver={onDragOver}
        onDragLeave={onDragLeave}
        onDrop={onDrop}
      >
        <ImportFileIllustration class="ud-drop-art" />
        <p class="ud-drop-text">
          <strong>Kéo thả tệp GeoJSON</strong> vào đây hoặc
        </p>
        <button type="button" class="btn btn-primary" onClick={() => picker.current?.click()}>
          <Icon name="upload" size={18} /> Chọn tệp .geojson / .json
        </button>
        <input
          ref={picker}
          type="file"
          multiple
          accept={ACCEPTED_TYPES}
          class="ud-picker"
          tabIndex={-1}
          aria-hidden="true"
          onChange={onPicked}
        />
        <p class="small faint ud-drop-note">
          Hệ tọa độ WGS84 (EPSG:4326), tối đa 50 MB. Tệp được đọc ngay trên máy, không tải lên đâu.
        </p>
        <p class="small faint ud-drop-formats">
          Cũng nhận KML, KMZ, Shapefile (tệp .zip, hoặc chọn cùng lúc .shp, .dbf, .shx, .prj, .cpg), DXF, GPX và CSV có cột
          tọa độ.
        </p>
      </div>

      <div class="btn-row">
        <button
          type="button"
          class="btn btn-small"
          aria-expanded={parcelOpen}
          onClick={() => {
            if (parcelOpen) setPreview(null);
            setParcelOpen(!parcelOpen);
          }}
        >
          Nhập tọa độ thửa đất
        </button>
      </div>
      {parcelOpen && (
        <ParcelEntry
          onPreview={(p) => {
            if (p && !preview) update({ name: proposedName(p.fileName) });
            setPreview(p);
          }}
        />
      )}

      {reading && (
        <div class="ud-reading" role="status">
          <span class="small">
            {converting ? 'Đang chuyển sang WGS84…' : 'Đang đọc tệp…'} {Math.floor(progress * 100)}%
          </span>
          <progress class="ud-progress" max={1} value={progress} aria-label="Tiến độ đọc tệp" />
          <button type="button" class="btn btn-small" onClick={cancelRead}>
            Dừng đọc
          </button>
        </div>
      )}

      {error && (
        <div class="callout callout-danger ud-error" role="alert">
          <Icon name="alert" size={18} />
          <span class="ud-error-text">{error}</span>
        </div>
      )}

      {gridOffer && (
        <GridOfferBox
          key={gridOffer.serial}
          pending={gridOffer}
          busy={reading}
          failure={convertFailure}
          onConvert={(grid) => void convertOffer(gridOffer, grid)}
          onDecline={() => {
            setGridOffer(null);
            setError(errorText(gridOffer.file));
          }}
        />
      )}

      {preview && figures && (
        <form class="panel-section ud-form" onSubmit={onSubmit} aria-label={preview.fileName}>
          <div class="ud-stats">
            <div class="ud-stat">
              <span class="ud-stat-value">{figures[0]}</span>
              <span class="ud-stat-caption">đối tượng</span>
            </div>
            <div class="ud-stat">
              <span class="ud-stat-value">{figures[1]}</span>
              <span class="ud-stat-caption">ha (ước tính)</span>
            </div>
            <div class="ud-stat">
              <span class="ud-stat-value">{figures[2]}</span>
              <span class="ud-stat-caption">km tuyến</span>
            </div>
          </div>
          <p class="small muted ud-types">{typeLine(preview.stats)}</p>
          {preview.source && (
            <SourceNote
              source={preview.source}
              busy={reading}
              onEncoding={(encoding) => retake({ encoding, layer: preview.source?.layer, grid: preview.source?.chosenGrid })}
              onLayer={(layer) => retake({ layer })}
              all={takeAll}
              onAll={setTakeAll}
            />
          )}
          <ConvertedNote grid={preview.grid} />

          <label class="field">
            <span class="field-label">Tên lớp</span>
            <input class="input" type="text" value={form.name} onInput={(e) => update({ name: e.currentTarget.value })} />
          </label>
          <label class="field">
            <span class="field-label">Lớp trong danh mục mà dữ liệu này thể hiện</span>
            <select class="select" value={form.target} onChange={(e) => update({ target: e.currentTarget.value })}>
              <option value="">Không gắn — chỉ là dữ liệu tham khảo</option>
              {IMPORT_TARGET_LAYERS.map((l) => (
                <option key={l.id} value={l.id}>
                  {l.title}
                </option>
              ))}
            </select>
          </label>
          <label class="field">
            <span class="field-label">Trạng thái pháp lý của dữ liệu</span>
            <select
              class="select"
              value={form.status}
              onChange={(e) => update({ status: e.currentTarget.value as LegalStatus })}
            >
              {IMPORT_STATUS_ORDER.map((s) => (
                <option key={s} value={s}>
                  {LEGAL_STATUS_LABELS[s]}
                </option>
              ))}
            </select>
          </label>
          <label class="field">
            <span class="field-label">Số hiệu văn bản {docRequired ? '(bắt buộc)' : '(nếu có)'}</span>
            <input
              class="input"
              type="text"
              placeholder="VD: 1045/QĐ-UBND"
              aria-required={docRequired}
              value={form.documentNumber}
              onInput={(e) => update({ documentNumber: e.currentTarget.value })}
            />
          </label>
          <label class="field">
            <span class="field-label">Nguồn dữ liệu (bắt buộc)</span>
            <input
              class="input"
              type="text"
              placeholder="Cơ quan/đơn vị cung cấp, ngày nhận"
              aria-required="true"
              value={form.source}
              onInput={(e) => update({ source: e.currentTarget.value })}
            />
          </label>
          <label class="check small">
            <input type="checkbox" checked={form.consent} onChange={(e) => update({ consent: e.currentTarget.checked })} />
            <span>
              Tôi có quyền sử dụng dữ liệu này và tự chịu trách nhiệm về tính chính xác, trạng thái pháp lý đã khai báo.
            </span>
          </label>
          <div class="btn-row">
            <button type="submit" class="btn btn-primary" disabled={!ready}>
              Thêm vào bản đồ
            </button>
            <button type="button" class="btn" onClick={dropPreview}>
              Hủy
            </button>
          </div>
        </form>
      )}

      <section class="panel-section ud-device" data-loaded={app.userLayersLoaded.value ? '' : undefined}>
        <h2 class="section-heading">Dữ liệu trên thiết bị</h2>
        <p class="small muted">
          {layers.length} lớp tự nhập, tổng {formatNumber(totalFeatures)} đối tượng.
        </p>
        <UnreadableLayers />
        <div class="btn-row">
          <button type="button" class="btn btn-small" disabled={layers.length === 0} onClick={() => exportAllUserLayers(app.userLayers.peek())}>
            <Icon name="download" size={16} /> Xuất tất cả GeoJSON
          </button>
          <button
            type="button"
            class="btn btn-small btn-danger"
            disabled={layers.length === 0}
            onClick={() => void deleteAllUserLayers(app)}
          >
            <Icon name="trash" size={16} /> Xóa dữ liệu
          </button>
        </div>
      </section>
    </div>
  );
}
