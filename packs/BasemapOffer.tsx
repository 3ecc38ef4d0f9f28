// The offer, on the map itself, to install the basemap pack when no online
// basemap answers and none is stored on the device: the pack state's own
// download, with its progress and stop, so the map comes without a change of tab.
import { useApp } from '../app/context';
import { Icon } from '../app/icons';
import { formatBytes } from '../map/format';
import { PackProgressBar, StopDownloadButton } from './PackDownload';
import { BASEMAP_PACK_PATH, packBytes, type Pack, type PackManifest } from './store';
import './packs.css';

/** The pack of the manifest that holds the offline basemap archive, or null. */
export function basemapPack(manifest: PackManifest | null): Pack | null {
  return manifest?.packs.find((p) => p.files.some((f) => f.path === BASEMAP_PACK_PATH)) ?? null;
}

export function BasemapOffer({ pack }: { pack: Pack }) {
  const app = useApp();
  const fraction = app.packProgress.value[pack.id];
  if (fraction !== undefined) {
    return (
      <div class="pk-offer">
        <span>Đang tải “{pack.title}” về thiết bị…</span>
        <PackProgressBar pack={pack} fraction={fraction} />
        <StopDownloadButton pack={pack} fraction={fraction} />
      </div>
    );
  }
  return (
    <div class="pk-offer">
      <span>Không tải được bản đồ trực tuyến. Lưu bản đồ nền trên thiết bị để xem ngay, cả khi mất mạng.</span>
      <button type="button" class="btn btn-small btn-primary" onClick={() => void app.downloadPack(pack)}>
        <Icon name="download" size={16} /> Tải “{pack.title}” ({formatBytes(packBytes(pack))})
      </button>
    </div>
  );
}
