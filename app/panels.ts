// The panel shown by each tab.
import type { ComponentType } from 'preact';
import type { TabId } from './core';
import { SearchPanel } from '../search/SearchPanel';
import { LayersPanel } from '../layers/LayersPanel';
import { PointInfoPanel } from '../layers/PointInfoPanel';
import { lazyPanel } from './lazyPanel';
import { OfflinePanel } from '../packs/OfflinePanel';
import { SourcesPanel } from '../panels/SourcesPanel';
import { SettingsPanel } from '../panels/SettingsPanel';

export const PANELS: Record<TabId, ComponentType> = {
  search: SearchPanel,
  layers: LayersPanel,
  info: PointInfoPanel,
  // The import tab (its readers, preview and form) loads when first shown.
  import: lazyPanel(() => import('../userdata/ImportPanel').then((m) => m.ImportPanel)),
  offline: OfflinePanel,
  sources: SourcesPanel,
  settings: SettingsPanel,
};
