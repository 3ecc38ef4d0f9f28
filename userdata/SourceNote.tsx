// The lines under the preview of a file in another format than GeoJSON: its
// format and coordinate system as the file states them, the text encoding
// its names were read in (which the user may change, the preview being read
// again), the layer read when the file holds several (or all of them, each
// added as a layer of its own), and the first names.
import { gridById } from './grids';
import { FORMAT_LABELS, type SourceInfo } from './formats/formatRead';
import { ENCODING_LABELS, TEXT_ENCODINGS, isTextEncoding, type TextEncoding } from './formats/encodingNames';

export function SourceNote({
  source,
  busy,
  onEncoding,
  onLayer,
  all,
  onAll,
}: {
  source: SourceInfo;
  busy: boolean;
  onEncoding: (encoding: TextEncoding) => void;
  onLayer: (layer: string) => void;
  /** Every layer is to be added, each as a layer of its own. */
  all: boolean;
  onAll: (all: boolean) => void;
}) {
  const grid = gridById(source.grid);
  return (
    <div class="ud-source" data-format={source.format}>
      <p class="small muted">
        Định dạng: {FORMAT_LABELS[source.format]}
        {source.wgs84 && ' · Hệ tọa độ WGS84 (theo định dạng tệp)'}
        {grid && ` · Hệ tọa độ ${grid.label} (theo tệp .prj)`}
      </p>
      {source.layers && (
        <label class="field">
          <span class="field-label">Lớp trong tệp ({source.layers.length} lớp)</span>
          <select class="select" value={source.layer} disabled={busy} onChange={(e) => onLayer(e.currentTarget.value)}>
            {source.layers.map((l) => (
              <option key={l} value={l}>
                {l}
              </option>
            ))}
          </select>
        </label>
      )}
      {source.layers && (
        <label class="check small">
          <input type="checkbox" checked={all} disabled={busy} onChange={(e) => onAll(e.currentTarget.checked)} />
          <span>Thêm cả {source.layers.length} lớp, mỗi lớp thành một lớp riêng (cùng khai báo bên dưới)</span>
        </label>
      )}
      {source.encoding && (
        <label class="field">
          <span class="field-label">Bảng mã tiếng Việt</span>
          <select
            class="select"
            value={source.encoding}
            disabled={busy}
            onChange={(e) => {
              const value = e.currentTarget.value;
              if (isTextEncoding(value)) onEncoding(value);
            }}
          >
            {TEXT_ENCODINGS.map((enc) => (
              <option key={enc} value={enc}>
                {ENCODING_LABELS[enc]}
              </option>
            ))}
          </select>
        </label>
      )}
      {source.names.length > 0 && (
        <p class="small ud-source-names">
          Tên đọc được: <span lang="vi">{source.names.join(' · ')}</span>
        </p>
      )}
    </div>
  );
}
