// Build step for the web edition's service worker: once the application is
// written, list the shell files, derive a version text from their contents
// (so any change of the shell replaces the old shell cache) and write /sw.js
// at the root of the output, compiled from packs/sw.ts.
import { build, type Plugin } from 'vite';
import { createHash } from 'node:crypto';
import { readFile, readdir, writeFile } from 'node:fs/promises';
import { join, relative, resolve, sep } from 'node:path';

/** Files outside assets/ that belong to the shell when the build has them. */
const SHELL_FIXED = ['index.html', 'manifest.webmanifest', 'favicon.svg', 'icons/icon-192.png', 'icons/icon-512.png'];

async function listFiles(dir: string): Promise<string[]> {
  const out: string[] = [];
  for (const entry of await readdir(dir, { withFileTypes: true }).catch(() => [])) {
    const full = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...(await listFiles(full)));
    else out.push(full);
  }
  return out;
}

const toUrl = (outDir: string, file: string) => '/' + relative(outDir, file).split(sep).join('/');

/** The shell addresses of a written build, and the version stamp of their contents. */
export async function shellOf(outDir: string): Promise<{ shell: string[]; stamp: string }> {
  const fixed: string[] = [];
  for (const name of SHELL_FIXED) {
    const ok = await readFile(join(outDir, name)).then(() => true, () => false);
    if (ok) fixed.push(join(outDir, name));
  }
  const assets = (await listFiles(join(outDir, 'assets'))).sort();
  const files = [...fixed, ...assets];
  const hash = createHash('sha256');
  for (const f of files) {
    hash.update(toUrl(outDir, f) + '\0');
    hash.update(await readFile(f));
  }
  // 8 base-36 digits of the digest.
  const stamp = BigInt('0x' + hash.digest('hex').slice(0, 16)).toString(36).padStart(8, '0').slice(-8);
  return { shell: ['/', ...files.map((f) => toUrl(outDir, f))], stamp };
}

/** The application version, from package.json unless given. */
async function appVersion(): Promise<string> {
  const pkg = JSON.parse(await readFile(resolve(import.meta.dirname, '..', 'package.json'), 'utf8')) as { version: string };
  return pkg.version;
}

export function serviceWorkerPlugin(options: { version?: string } = {}): Plugin {
  let outDir = '';
  let written = false;
  return {
    name: 'ordavia-service-worker',
    apply: 'build',
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    writeBundle() {
      written = true;
    },
    async closeBundle() {
      // Only after a successful write: a failed build leaves no service worker behind.
      if (!written) return;
      written = false;
      const { shell, stamp } = await shellOf(outDir);
      const version = options.version ?? (await appVersion());
      const result = await build({
        configFile: false,
        logLevel: 'warn',
        define: {
          __SW_VERSION__: JSON.stringify(`${version}-${stamp}`),
          __SW_SHELL__: JSON.stringify(shell),
        },
        build: {
          write: false,
          emptyOutDir: false,
          target: 'es2022',
          minify: true,
          reportCompressedSize: false,
          lib: { entry: resolve(import.meta.dirname, 'sw.ts'), formats: ['iife'], name: 'ordaviaServiceWorker' },
        },
      });
      const outputs = (Array.isArray(result) ? result : [result]) as { output: { type: string; code?: string }[] }[];
      const chunk = outputs.flatMap((o) => o.output).find((o) => o.type === 'chunk');
      if (!chunk?.code) throw new Error('service worker build produced no code');
      await writeFile(join(outDir, 'sw.js'), chunk.code);
    },
  };
}
