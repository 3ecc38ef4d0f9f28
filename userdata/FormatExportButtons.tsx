// "KML" and "Shapefile" on the row of a user layer: its export for globe
// viewers and desktop GIS programs (the Shapefile in the layer's original
// grid when it came from one).
import { useApp } from '../app/context';
import { Icon } from '../app/icons';
import type { ExportFormat } from './exportFormats';
import { gridById } from './grids';
import type { UserLayer } from './userLayer';

export function FormatExportButtons({ layer }: { layer: UserLayer }) {
  const app = useApp();
  const grid = gridById(layer.sourceGrid);
  const run = (format: ExportFormat) =>
    import('./exportFormats')
      .then((m) => m.exportUserLayerAs(layer, format))
      .catch((e: unknown) => {
      console.warn('[export]', format, e);
      app.notify('Không xuất được lớp.', 'warn');
    });
  return (
    <>
      <button type="button" class="btn btn-small" title="Xuất KML (WGS84) cho phần mềm bản đồ số" onClick={() => void run('kml')}>
        <Icon name="download" size={16} />
        KML
      </button>
      <button
        type="button"
        class="btn btn-small"
        title={'Xuất Shapefile nén ZIP' + (grid ? ' theo hệ tọa độ gốc ' + grid.label : ' (WGS84)')}
        onClick={() => void run('shp')}
      >
        <Icon name="download" size={16} />
        Shapefile
      </button>
    </>
  );
}
