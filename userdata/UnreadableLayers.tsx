// The stored layers that could not be read, in the "Dữ liệu trên thiết bị"
// section of the data tab: which they are, what to do, and a way to delete
// each damaged record.
import { useApp } from '../app/context';
import { Icon } from '../app/icons';
import { deleteUnreadableUserLayer, unreadableLayerName } from './deleteLayers';

export function UnreadableLayers() {
  const app = useApp();
  const list = app.unreadableUserLayers.value;
  if (list.length === 0) return null;
  return (
    <div class="callout callout-danger ud-unreadable" role="alert">
      <Icon name="alert" size={18} />
      <div>
        <p class="small">
          Không đọc được {list.length === 1 ? 'lớp sau' : list.length + ' lớp sau'} đã lưu trên thiết bị (dữ liệu lưu bị
          hỏng). Hãy xóa bản lưu hỏng rồi nhập lại tệp gốc.
        </p>
        <ul class="ud-unreadable-list">
          {list.map((layer) => (
            <li key={layer.id} class="ud-unreadable-row">
              <span class="ud-unreadable-name">{unreadableLayerName(layer)}</span>
              {layer.title && layer.fileName ? <span class="small faint"> ({layer.fileName})</span> : null}
              <button type="button" class="btn btn-small btn-danger" onClick={() => void deleteUnreadableUserLayer(app, layer)}>
                <Icon name="trash" size={14} /> Xóa bản lưu hỏng
              </button>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
