// For browser tests and benchmarks: modules of the application compiled into
// one classic script that defines a global holding all they export, to be
// loaded into any page.
import { build } from 'vite';

/** The script defining `globalName` with the exports of every module at `paths` (absolute). */
export async function bundleModules(globalName: string, paths: readonly string[]): Promise<string> {
  // Vite makes the library entry an absolute path; the plugin answers for it.
  const entry = `${globalName}-entry.js`;
  const isEntry = (id: string) => id.endsWith(entry);
  const out = await build({
    configFile: false,
    logLevel: 'warn',
    plugins: [
      {
        name: 'bundle-entry',
        resolveId: (id) => (isEntry(id) ? '\0' + entry : null),
        load: (id) => (isEntry(id) ? paths.map((p) => `export * from ${JSON.stringify(p)};\n`).join('') : null),
      },
    ],
    build: {
      write: false,
      minify: false,
      target: 'es2022',
      lib: { entry, formats: ['iife'], name: globalName, fileName: globalName },
    },
  });
  const outputs = (Array.isArray(out) ? out : [out]) as { output: { type: string; code?: string }[] }[];
  const chunk = outputs.flatMap((o) => o.output).find((o) => o.type === 'chunk');
  if (!chunk?.code) throw new Error(`${globalName} bundle produced no code`);
  return chunk.code;
}
