// A running pack download as the user sees it wherever it was started: its
// progress bar and its stop button. Both read the pack state's own progress.
import { useApp } from '../app/context';
import type { Pack } from './store';

const percentOf = (fraction: number) => Math.round(fraction * 100);

export function PackProgressBar({ pack, fraction }: { pack: Pack; fraction: number }) {
  return (
    <div
      class="progress"
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percentOf(fraction)}
      aria-label={pack.title}
    >
      <div class="progress-bar" style={{ width: `${Math.min(100, fraction * 100)}%` }} />
    </div>
  );
}

export function StopDownloadButton({ pack, fraction }: { pack: Pack; fraction: number }) {
  const app = useApp();
  return (
    <button type="button" class="btn btn-small" onClick={() => app.stopPackDownload(pack.id)}>
      Dừng ({percentOf(fraction)}%)
    </button>
  );
}
