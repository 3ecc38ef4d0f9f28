// For browser tests and benchmarks: modules of the application compiled into
// one script holding all they export, to be loaded into any page: a classic
// script defining a global, or an ES module written to a folder with the
// workers it starts.
import { build, type InlineConfig } from 'vite';

/** Vite's options for a library whose entry re-exports every module at `paths` (absolute). */
function libraryOf(name: string, paths: readonly string[], format: 'iife' | 'es'): InlineConfig {
  // Vite makes the library entry an absolute path; the plugin answers for it.
  const entry = `${name}-entry.js`;
  const isEntry = (id: string) => id.endsWith(entry);
  return {
    configFile: false,
    logLevel: 'warn',
    plugins: [
      {
        name: 'bundle-entry',
        resolveId: (id) => (isEntry(id) ? '\0' + entry : null),
        load: (id) => (isEntry(id) ? paths.map((p) => `export * from ${JSON.stringify(p)};\n`).join('') : null),
      },
    ],
    worker: { format: 'es' },
    build: {
      minify: false,
      target: 'es2022',
      lib: { entry, formats: [format], name, fileName: () => `${name}.js` },
    },
  };
}

/** The classic script defining `globalName` with the exports of every module at `paths` (absolute). */
export async function bundleModules(globalName: string, paths: readonly string[]): Promise<string> {
  const config = libraryOf(globalName, paths, 'iife');
  const out = await build({ ...config, build: { ...config.build, write: false } });
  const outputs = (Array.isArray(out) ? out : [out]) as { output: { type: string; code?: string }[] }[];
  const chunk = outputs.flatMap((o) => o.output).find((o) => o.type === 'chunk');
  if (!chunk?.code) throw new Error(`${globalName} bundle produced no code`);
  return chunk.code;
}

/** Writes to `dir` the ES module `<name>.js` with the exports of every module at `paths` (absolute), and the workers they start. */
export async function writeModuleBundle(dir: string, name: string, paths: readonly string[]): Promise<void> {
  const config = libraryOf(name, paths, 'es');
  // Workers are found beside the module, wherever it is served from.
  await build({ ...config, base: './', build: { ...config.build, outDir: dir, emptyOutDir: true, write: true } });
}
