// The panel shown by each tab.
import type { ComponentType } from 'preact';
import type { TabId } from './core';
import { SearchPanel } from '../search/SearchPanel';
import { LayersPanel } from '../layers/LayersPanel';
import { PointInfoPanel } from '../layers/PointInfoPanel';
import { ImportPanel } from '../userdata/ImportPanel';
import { OfflinePanel } from '../packs/OfflinePanel';
import { SourcesPanel } from '../panels/SourcesPanel';
import { SettingsPanel } from '../panels/SettingsPanel';

export const PANELS: Record<TabId, ComponentType> = {
  search: SearchPanel,
  layers: LayersPanel,
  info: PointInfoPanel,
  import: ImportPanel,
  offline: OfflinePanel,
  sources: SourcesPanel,
  settings: SettingsPanel,
};
