// Built-in visibility and opacity of the reference layers: the wards, the metro
// and the river are drawn on first start; the ring roads and the landmarks only
// once the user switches them on.
import type { LayerState } from '../app/types';

export const DEFAULT_LAYER_STATES: Readonly<Record<string, LayerState>> = Object.freeze({
  'dia-gioi-xa': { visible: true, opacity: 0.55 },
  'ref-metro': { visible: true, opacity: 1 },
  'ref-song-hong': { visible: true, opacity: 0.9 },
  'ref-vanh-dai': { visible: false, opacity: 1 },
  'ref-dia-danh': { visible: false, opacity: 1 },
});
