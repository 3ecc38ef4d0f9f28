// Files in a plane grid (VN-2000 metres): the import panel's offer to convert
// them, the note on a converted preview, and the export of a converted layer
// back into the grid it came from. The file stays where it was read (the
// worker holding the user layers' features), which works out the offer, the
// statistics of each option and the conversion; the page only names where
// each option lands.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useApp } from '../app/context';
import type { AppState } from '../app/state';
import { Icon } from '../app/icons';
import { WARD_LAYER_ID, coordinateText, wardAt } from '../layers/pointInfo';
import { statFigures } from './importForm';
import type { ImportStats } from './geojson';
import { gridById, type Grid } from './grids';
import { exportUserLayerInGrid } from './gridExport';
import type { ConvertibleRefusal } from './readClient';
import type { UserLayer } from './userLayer';

/** One grid offered for a file, as shown. */
export interface GridChoice {
  grid: Grid;
  /** Where the centre of the file's box lands, [longitude, latitude]. */
  centre: [number, number];
  /** The ward at the centre, when there is one. */
  ward: string | undefined;
  /** Statistics of the converted file, when already worked out. */
  stats: ImportStats | null;
}

/** A refused file that one of our grids would turn into a valid file near the city. */
export interface PendingGridOffer {
  /** Tells one offer from the next, even for the same file. */
  serial: number;
  fileName: string;
  /** The refused file, with what can be asked of it (statistics, conversion). */
  file: ConvertibleRefusal;
  /** The grid the file's own `crs` member names, when it is one of ours. */
  declared: Grid | null;
  /** Those landing inside a ward first, then in the table's order of preference. */
  options: GridChoice[];
}

let offers = 0;

/** The offer made for a refused file, with the ward each option lands in; null when no option is left. */
export async function placeGridOffer(
  fileName: string,
  file: ConvertibleRefusal,
  app: Pick<AppState, 'ensureRefData'>,
): Promise<PendingGridOffer | null> {
  // The ward layer names where each option lands; without it the options still stand.
  const wards = await app.ensureRefData(WARD_LAYER_ID).catch(() => null);
  const options: GridChoice[] = [];
  for (const o of file.offer.options) {
    const grid = gridById(o.grid);
    if (grid) options.push({ grid, centre: o.centre, ward: wardAt(o.centre, wards), stats: o.stats });
  }
  if (options.length === 0) return null;
  const inWard = options.filter((o) => o.ward !== undefined);
  const beside = options.filter((o) => o.ward === undefined);
  return {
    serial: ++offers,
    fileName,
    file,
    declared: gridById(file.offer.declared) ?? null,
    options: [...inWard, ...beside],
  };
}

export function GridOfferBox({
  pending,
  busy,
  failure,
  onConvert,
  onDecline,
}: {
  pending: PendingGridOffer;
  /** A conversion is going on (its progress is shown by the panel). */
  busy: boolean;
  /** Why the last conversion failed, or ''. */
  failure: string;
  onConvert: (grid: Grid) => void;
  onDecline: () => void;
}) {
  const [chosen, setChosen] = useState(pending.options[0].grid.id);
  const [stats, setStats] = useState<Readonly<Record<string, ImportStats>>>(() => {
    const known: Record<string, ImportStats> = {};
    for (const o of pending.options) if (o.stats) known[o.grid.id] = o.stats;
    return known;
  });

  // The other options' statistics, one full conversion each where the file
  // is held, asked one after the other; none is asked while a conversion goes on.
  const asked = useRef(new Set(pending.options.filter((o) => o.stats).map((o) => o.grid.id)));
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);
  useEffect(() => {
    if (busy) return;
    let paused = false;
    void (async () => {
      for (const o of pending.options) {
        if (paused || !mounted.current) return;
        if (asked.current.has(o.grid.id)) continue;
        asked.current.add(o.grid.id);
        try {
          const s = await pending.file.stats(o.grid.id);
          if (mounted.current) setStats((known) => ({ ...known, [o.grid.id]: s }));
        } catch (e) {
          if (mounted.current) console.warn('[import] statistics of a grid option', e);
        }
      }
    })();
    return () => void (paused = true);
  }, [pending, busy]);

  function convert() {
    const grid = gridById(chosen);
    if (grid && !busy) onConvert(grid);
  }

  const { declared } = pending;
  return (
    <section class="callout callout-warn ud-grid" aria-label="Chuyển hệ tọa độ">
      <Icon name="alert" size={18} />
      <div class="ud-grid-body">
        {declared ? (
          <p class="ud-grid-lead">
            Tệp khai báo hệ tọa độ <strong>{declared.label}</strong> (EPSG:{declared.epsg}). Có thể chuyển sang WGS84
            ngay trên máy:
          </p>
        ) : (
          <p class="ud-grid-lead">
            Tọa độ của tệp tính bằng mét, có thể theo hệ VN-2000. Chọn hệ tọa độ của tệp để chuyển sang WGS84 ngay trên máy:
          </p>
        )}
        <div class="ud-grid-options" role="radiogroup" aria-label="Hệ tọa độ của tệp">
          {pending.options.map((o) => {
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
          <button type="button" class="btn btn-primary btn-small" disabled={busy} onClick={convert}>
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
