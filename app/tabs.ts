// The seven tabs of the sidebar, in display order.
import type { TabId } from './core';
import type { IconName } from './icons';

export interface TabEntry {
  id: TabId;
  label: string;
  icon: IconName;
}

export const TAB_LIST: readonly TabEntry[] = [
  { id: 'search', label: 'Tìm kiếm', icon: 'search' },
  { id: 'layers', label: 'Lớp', icon: 'layers' },
  { id: 'info', label: 'Thông tin', icon: 'info' },
  { id: 'import', label: 'Dữ liệu', icon: 'upload' },
  { id: 'offline', label: 'Ngoại tuyến', icon: 'offline' },
  { id: 'sources', label: 'Nguồn', icon: 'source' },
  { id: 'settings', label: 'Cài đặt', icon: 'settings' },
];
