import base from './vite.config';
import { mergeConfig } from 'vite';
// TEMPORARY local config (issue 3 helper): stubs other panels while they are in progress.
export default mergeConfig(base, {
  build: { outDir: '/tmp/o3dist' },
  plugins: [{
    name: 'stub-panels',
    enforce: 'pre',
    resolveId(source: string, importer?: string) {
      if (importer?.endsWith('app/panels.ts') && !source.includes('SettingsPanel')) return '\0stub:' + source;
      return null;
    },
    load(id: string) {
      if (id.startsWith('\0stub:')) return 'export const SearchPanel=()=>null,LayersPanel=()=>null,PointInfoPanel=()=>null,ImportPanel=()=>null,OfflinePanel=()=>null,SourcesPanel=()=>null;';
      return null;
    },
  }],
});
