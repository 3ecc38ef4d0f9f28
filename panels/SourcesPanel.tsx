// The sources tab: catalog figures, the recorded legal documents with their
// status and verification, the metadata of every catalog layer, and the
// outside data sources with their licences.
import { useMemo } from 'preact/hooks';
import { useApp } from '../app/context';
import { LegalStatusBadge } from '../layers/badges';
import { CATALOG, LEGAL_STATUS_LABELS, VERIFICATION_LABELS } from '../layers/catalog';
import { formatDate } from '../map/format';
import { DATA_SOURCES, dataCell, gatherDocuments } from './sources';
import '../packs/packs.css';

export function SourcesPanel() {
  const app = useApp();
  const gathered = useMemo(() => gatherDocuments(CATALOG), []);
  const withData = useMemo(() => CATALOG.filter((l) => l.dataStatus === 'available').length, []);
  const userLayers = app.userLayers.value;
  const manifest = app.manifest.value;

  return (
    <div class="panel-stack src-panel">
      <div class="src-stats">
        <div class="src-stat" data-testid="stat-layers">
          <strong>{CATALOG.length}</strong>
          <span class="small muted">lớp trong danh mục</span>
        </div>
        <div class="src-stat" data-testid="stat-data">
          <strong>{withData}</strong>
          <span class="small muted">lớp có dữ liệu</span>
        </div>
        <div class="src-stat" data-testid="stat-docs">
          <strong>{gathered.length}</strong>
          <span class="small muted">văn bản pháp lý</span>
        </div>
      </div>

      <section class="panel-section">
        <h3 class="section-heading">Văn bản pháp lý được ghi nhận</h3>
        <p class="small muted">
          Mức xác minh cho biết thông tin văn bản đã được đối chiếu với bản gốc hay chỉ theo báo chí. Luôn kiểm tra hiệu
          lực trước khi sử dụng.
        </p>
        <ul class="list">
          {gathered.map(({ doc, layers }) => (
            <li class="list-item src-doc" key={doc.number} data-doc={doc.number}>
              <div class="src-doc-head">
                <strong>{doc.number}</strong>
                <LegalStatusBadge status={doc.status} />
              </div>
              <div>{doc.title}</div>
              <div class="small faint">
                {doc.issuer} · ban hành {formatDate(doc.issuedDate)}
                {doc.effectiveDate ? ` · hiệu lực ${formatDate(doc.effectiveDate)}` : ''}
              </div>
              <div class={`small src-tone-${doc.verification}`}>
                {VERIFICATION_LABELS[doc.verification]}
                {doc.reference ? ` (${doc.reference})` : ''}
              </div>
              <div class="small faint">Lớp: {layers.join('; ')}</div>
            </li>
          ))}
        </ul>
      </section>

      <section class="panel-section">
        <h3 class="section-heading">Bảng metadata các lớp</h3>
        <div class="src-table-wrap">
          <table class="src-table">
            <thead>
              <tr>
                <th>Lớp</th>
                <th>Trạng thái</th>
                <th>Ban hành</th>
                <th>Tỷ lệ</th>
                <th>Phiên bản</th>
                <th>Cập nhật</th>
                <th>Dữ liệu</th>
              </tr>
            </thead>
            <tbody>
              {CATALOG.map((layer) => (
                <tr key={layer.id} data-layer={layer.id}>
                  <td>
                    {layer.title}
                    <small>{layer.source.name}</small>
                  </td>
                  <td>{LEGAL_STATUS_LABELS[layer.legalStatus]}</td>
                  <td>{formatDate(layer.issuedDate)}</td>
                  <td>{layer.scale ?? '—'}</td>
                  <td>{layer.version}</td>
                  <td>{formatDate(layer.updatedAt)}</td>
                  <td data-testid="data-cell">{dataCell(layer, userLayers)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </section>

      <section class="panel-section">
        <h3 class="section-heading">Nguồn dữ liệu &amp; giấy phép</h3>
        <ul class="list src-sources">
          {DATA_SOURCES.map((s) => (
            <li class="list-item" key={s.name}>
              <a href={s.url} target="_blank" rel="noopener noreferrer">
                {s.name}
              </a>
              <div class="small muted">{s.use}</div>
            </li>
          ))}
        </ul>
        {manifest && (
          <p class="small muted" data-testid="manifest-date">
            Gói dữ liệu tạo lúc {formatDate(manifest.generatedAt)}.
          </p>
        )}
      </section>
    </div>
  );
}
