// Drawing the user layers: each is the map overlay "user-" + its id, read by
// the renderer from a Blob of its geometries.
import type { LayerState } from '../app/types';
import type { OverlaySpec } from '../map/types';
import type { FeatureCollection } from './geojson';
import type { LayerBody } from './layerBody';
import { userOverlayId, type UserLayer } from './userLayer';

/** Where the synchronisation draws: the part of the map view it uses. */
export interface UserOverlayTarget {
  setOverlay(spec: OverlaySpec): void;
  removeOverlay(id: string): void;
  /** Runs `fn` once every overlay given is drawn and the map idle; returns the cancel. */
  onceOverlaysDrawn?(fn: () => void): () => void;
}

/** What drawing a user layer needs. */
export type OverlayLayer = Pick<UserLayer, 'id' | 'color' | 'legalStatus'> & { body?: LayerBody; data?: FeatureCollection };

/** The overlay of one user layer under the given layer states (visible, opaque when it has none). */

export function userOverlaySpec(layer: OverlayLayer, states: Readonly<Record<string, LayerState>>): OverlaySpec {
  const id = userOverlayId(layer.id);
  const state = states[id];
  return {
    id,
    color: layer.color,
    data: layer.body ? (layer.body.drawing ?? layer.body.blob) : ((layer.data ?? { type: 'FeatureCollection', features: [] }) as OverlaySpec['data']),
    ...(layer.body ? { featureCount: layer.body.count } : {}),
    // Clicks find a user layer's features through the layers' own index.
    clickHits: false,
    visible: state ? state.visible : true,
    opacity: state ? state.opacity : 1,
    dashed: layer.legalStatus === 'unverified',
  };
}

/**
 * One pass of the user overlay synchronisation: every layer of the list is
 * given to the map; overlays in `drawn` whose layer left the list are taken
 * off. `drawn` is updated to the ids now on the map.
 */
export function syncUserOverlays(
  target: UserOverlayTarget,
  layers: readonly OverlayLayer[],
  states: Readonly<Record<string, LayerState>>,
  drawn: Set<string>,
): void {
  const now = new Set<string>();
  for (const layer of layers) {
    const spec = userOverlaySpec(layer, states);
    target.setOverlay(spec);
    now.add(spec.id);
  }
  for (const id of drawn) if (!now.has(id)) target.removeOverlay(id);
  drawn.clear();
  for (const id of now) drawn.add(id);
}
