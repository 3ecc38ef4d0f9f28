import { defineConfig } from 'vite';
import { resolve } from 'node:path';
import { serviceWorkerPlugin } from './packs/swPlugin';

// The entry page lives in assets/; built data (gazetteer, reference layers,
// basemap, glyphs, sprites, manifest, icons) is staged in build/public by the
// data tools and copied verbatim into the output.
const root = resolve(import.meta.dirname, 'assets');

// Zip files are read and written by the zip library's own build (see
// userdata/formats/zipModule.d.ts): the archive library also serves the
// basemap's decompression from the vendor chunk, and taken from there its
// zip code would load with every page.
export const ZIP_MODULE = resolve(import.meta.dirname, 'node_modules/fflate/lib/browser.cjs');

export default defineConfig({
  root,
  base: '/',
  plugins: [serviceWorkerPlugin()],
  publicDir: resolve(import.meta.dirname, 'build/public'),
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  resolve: {
    alias: { '@wasm': resolve(import.meta.dirname, 'build/wasm'), '@zip': ZIP_MODULE },
  },
  worker: { format: 'es' },
  build: {
    outDir: resolve(import.meta.dirname, 'dist'),
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    chunkSizeWarningLimit: 1500,
    rollupOptions: {
      input: resolve(root, 'index.html'),
      output: {
        manualChunks(id: string) {
          // Styles of every module (the renderer's included) go into the one style sheet.
          if (id.endsWith('.css')) return undefined;
          if (id.includes('node_modules/maplibre-gl')) return 'maplibre';
          // The projection library is loaded only when a file needs converting.
          if (/node_modules\/(proj4|wkt-parser|mgrs)\//.test(id)) return 'proj4';
          // The geodesic library comes with the measuring tool, when it is first used.
          if (id.includes('node_modules/geographiclib-geodesic/')) return 'geodesic';
          // The readers and writers of other file formats are loaded only when a file of their kind arrives.
          if (/node_modules\/(@tmcw\/togeojson|@xmldom\/xmldom)\//.test(id)) return 'format-kml';
          if (/node_modules\/(shapefile|array-source|slice-source|stream-source|path-source|file-source)\//.test(id)) return 'format-shapefile';
          if (/node_modules\/(dxf-parser|loglevel)\//.test(id)) return 'format-dxf';
          if (id.includes('node_modules/papaparse/')) return 'format-csv';
          if (id.includes('node_modules/fflate/lib/')) return 'zip';
          if (id.includes('node_modules/')) return 'vendor';
          return undefined;
        },
      },
    },
  },
});
