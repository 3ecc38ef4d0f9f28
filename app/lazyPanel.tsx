// A panel whose code is loaded the first time its tab is shown, so that the
// page starts without it.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';

const LOAD_FAILED = 'Không tải được phần này của ứng dụng. Hãy tải lại trang.';

export function lazyPanel(load: () => Promise<ComponentType>): ComponentType {
  let loaded: ComponentType | null = null;
  let loading: Promise<ComponentType> | null = null;
  const start = () =>
    (loading ??= load().then(
      (panel) => (loaded = panel),
      (e: unknown) => {
        // A failed load (a stale chunk after an update) may succeed next time.
        loading = null;
        throw e;
      },
    ));
  return function LazyPanel() {
    // A component is a function: kept through an initialiser, never called as one.
    const [panel, setPanel] = useState<ComponentType | null>(() => loaded);
    const [failed, setFailed] = useState(false);
    useEffect(() => {
      if (panel) return;
      let live = true;
      start().then(
        (p) => live && setPanel(() => p),
        (e: unknown) => {
          console.warn('[panel] load failed', e);
          if (live) setFailed(true);
        },
      );
      return () => void (live = false);
    }, []);
    if (panel) {
      const Panel = panel;
      return <Panel />;
    }
    return failed ? (
      <div class="callout callout-danger" role="alert">
        {LOAD_FAILED}
      </div>
    ) : null;
  };
}
