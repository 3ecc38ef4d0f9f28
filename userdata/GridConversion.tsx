// Files in a plane grid (VN-2000 metres): the import panel's offer to convert
// them, the note on a converted preview, and the export of a converted layer
// back into the grid it came from.
import { useEffect, useState } from 'preact/hooks';
import { useApp } from '../app/context';
import type { AppState } from '../app/state';
import { Icon } from '../app/icons';
import { WARD_LAYER_ID, coordinateText } from '../layers/pointInfo';
import { statFigures, type ImportPreview } from './importForm';
import { convertToWgs84, gridProjection, offerGrids, optionStats, readJsonValue, type GridOffer } from './gridConvert';
import { computeImportStats, type ImportStats, type ReadableFile } from './geojson';
import { gridById, type Grid } from './grids';
import { exportUserLayerInGrid } from './gridExport';
import { encodeBody } from './layerBody';
import type { UserLayer } from './store';

/** A refused file that one of our grids would turn into a valid file near the city. */
export interface PendingGridOffer {
  /** Tells one offer from the next, even for the same file. */
  serial: number;
  fileName: string;
  offer: GridOffer;
  /** The file's refusal, shown when the user declines the offer. */
  refusal: string;
}

let offers = 0;

/**
 * Reads the refused file again (as JSON, or by `readValue` for another
 * format) and asks which grids would place it near the city; null when none would.
 */
export async function findGridOffer(
  file: ReadableFile & { name: string },
  app: Pick<AppState, 'ensureRefData'>,
  refusal: string,
  readValue: () => Promise<unknown> = () => readJsonValue(file),
): Promise<PendingGridOffer | null> {
  try {
    const value = await readValue();
    if (value === null) return null;
    // The ward layer names where each option lands; without it the options still stand.
    const wards = await app.ensureRefData(WARD_LAYER_ID).catch(() => null);
    const offer = await offerGrids(value, wards);
    return offer ? { serial: ++offers, fileName: file.name, offer, refusal } : null;
  } catch (e) {
    console.warn('[import] grid conversion unavailable', e);
    return null;
  }
}

export function GridOfferBox({
  pending,
  onConvert,
  onDecline,
}: {
  pending: PendingGridOffer;
  onConvert: (preview: ImportPreview) => void;
  onDecline: () => void;
}) {
  const { offer } = pending;
  const [chosen, setChosen] = useState(offer.options[0].grid.id);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState('');
  const [stats, setStats] = useState<Readonly<Record<string, ImportStats>>>(() => {
    const known: Record<string, ImportStats> = {};
    for (const o of offer.options) if (o.stats) known[o.grid.id] = o.stats;
    return known;
  });

  // The other options' statistics, one full conversion each, worked out one
  // after the other with the page drawn in between.
  useEffect(() => {
    let live = true;
    void (async () => {
      for (const o of offer.options) {
        if (o.stats) continue;
        await new Promise((resolve) => setTimeout(resolve, 0));
        if (!live) return;
        try {
          const s = await optionStats(offer, o.grid);
          if (live) setStats((known) => ({ ...known, [o.grid.id]: s }));
        } catch (e) {
          console.warn('[import] statistics of a grid option', e);
        }
      }
    })();
    return () => void (live = false);
  }, [offer]);

  async function convert() {
    const grid = gridById(chosen);
    if (!grid || busy) return;
    setBusy(true);
    setFailure('');
    try {
      const data = convertToWgs84(offer.value, await gridProjection(grid));
      onConvert({ fileName: pending.fileName, body: Promise.resolve(encodeBody(data)), stats: computeImportStats(data), grid });
    } catch (e) {
      setFailure(e instanceof Error && e.message ? e.message : 'Không chuyển được hệ tọa độ.');
      setBusy(false);
    }
  }

  return (
    <section class="callout callout-warn ud-grid" aria-label="Chuyển hệ tọa độ">
      <Icon name="alert" size={18} />
      <div class="ud-grid-body">
        {offer.declared ? (
          <p class="ud-grid-lead">
            Tệp khai báo hệ tọa độ <strong>{offer.declared.label}</strong> (EPSG:{offer.declared.epsg}). Có thể chuyển sang WGS84
            ngay trên máy:
          </p>
        ) : (
          <p class="ud-grid-lead">
            Tọa độ của tệp tính bằng mét, có thể theo hệ VN-2000. Chọn hệ tọa độ của tệp để chuyển sang WGS84 ngay trên máy:
          </p>
        )}
        <div class="ud-grid-options" role="radiogroup" aria-label="Hệ tọa độ của tệp">
          {offer.options.map((o) => {
            const known = stats[o.grid.id];
            const figures = known ? statFigures(known) : null;
            return (
              <label key={o.grid.id} class="ud-grid-option" data-grid={o.grid.id}>
                <input
                  type="radio"
                  name="ud-grid"
                  value={o.grid.id}
                  checked={chosen === o.grid.id}
                  onChange={() => setChosen(o.grid.id)}
                />
                <span class="ud-grid-text">
                  <span class="ud-grid-name">{o.grid.label}</span>
                  <span class="small muted ud-grid-place">
                    {o.ward ?? 'Ngoài ranh giới phường/xã'} · {coordinateText(o.centre)}
                  </span>
                  <span class="small faint ud-grid-stats" aria-busy={!figures}>
                    {figures ? `${figures[0]} đối tượng · ${figures[1]} ha · ${figures[2]} km` : 'Đang tính…'}
                  </span>
                </span>
              </label>
            );
          })}
        </div>
        {failure && <p class="small ud-grid-failure">{failure}</p>}
        <div class="btn-row">
          <button type="button" class="btn btn-primary btn-small" disabled={busy} onClick={() => void convert()}>
            Chuyển sang WGS84
          </button>
          <button type="button" class="btn btn-small" disabled={busy} onClick={onDecline}>
            Bỏ qua
          </button>
        </div>
      </div>
    </section>
  );
}

/** The line under a converted preview's statistics. */
export function ConvertedNote({ grid }: { grid: Grid | undefined }) {
  if (!grid) return null;
  return <p class="small muted ud-grid-note">Đã chuyển từ {grid.label} sang WGS84.</p>;
}

/** "Xuất VN-2000 / TM-3 105°00′" on the row of a layer converted on import; nothing for other layers. */
export function GridExportButton({ layer }: { layer: UserLayer }) {
  const app = useApp();
  const grid = gridById(layer.sourceGrid);
  if (!grid) return null;
  const run = () =>
    exportUserLayerInGrid(layer, grid).catch((e: unknown) => {
      console.warn('[export] grid conversion failed', e);
      app.notify('Không chuyển được về hệ tọa độ gốc.', 'warn');
    });
  return (
    <button type="button" class="btn btn-small" title={'Xuất GeoJSON theo hệ tọa độ gốc ' + grid.label} onClick={() => void run()}>
      <Icon name="download" size={16} />
      Xuất {grid.label}
    </button>
  );
}
