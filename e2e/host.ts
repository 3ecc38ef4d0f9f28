// Running a web build inside the desktop host from node (host tests and
// benchmarks): links a host executable around a packed copy of the build with
// a driver script injected into its page, starts an X server, and runs the
// executable in a fresh profile until the page downloads its report. Needs a
// native build (its host libraries, the packer and the icon bundle);
// ORDAVIA_NATIVE names another build folder than build/native.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { tmpdir } from 'node:os';

const REPO = resolve(import.meta.dirname, '..');
export const NATIVE = process.env.ORDAVIA_NATIVE ?? join(REPO, 'build', 'native');

/** True when the native build has what `linkHost` needs. */
export function hostBuildPresent(): boolean {
  return ['host/ordavia_pack', 'host/icons.bundle', 'host/libordavia_host.a', 'build.ninja'].every((p) => existsSync(join(NATIVE, p)));
}

/**
 * Links `out`/ordavia_<name>: the host's start-up with `webDir` packed in and
 * the script at `driver` (read when the executable starts) injected into every page.
 */
export function linkHost(webDir: string, out: string, name: string, driver: string): string {
  mkdirSync(out, { recursive: true });
  const bundle = join(out, `${name}.bundle`);
  execFileSync(join(NATIVE, 'host', 'ordavia_pack'), [webDir, bundle], { stdio: 'ignore' });
  const ninja = readFileSync(join(NATIVE, 'build.ninja'), 'utf8');
  const rule = ninja.slice(ninja.indexOf('build host/ordavia:'));
  const libs = /LINK_LIBRARIES = (.*)/.exec(rule)![1].trim().split(/\s+/).map((l) => (l.startsWith('/') ? l : join(NATIVE, l)));
  const assets = join(out, `${name}-assets.cpp`);
  writeFileSync(
    assets,
    readFileSync(join(REPO, 'host', 'gtk', 'embedded_assets.cpp.in'), 'utf8')
      .replace('@ORDAVIA_EMBED_WEB@', bundle)
      .replace('@ORDAVIA_EMBED_ICONS@', join(NATIVE, 'host', 'icons.bundle')),
  );
  const exe = join(out, `ordavia_${name}`);
  execFileSync('clang++', ['-c', assets, '-o', `${assets}.o`]);
  execFileSync('clang++', [
    '-std=c++20',
    '-O2',
    `-DORDAVIA_APP_DRIVER="${driver}"`,
    `-I${join(REPO, 'host', 'gtk')}`,
    `-I${join(REPO, 'host', 'core')}`,
    `-I${REPO}`,
    '-c',
    join(REPO, 'host', 'gtk', 'app_driven_main.cpp'),
    '-o',
    join(out, `${name}-main.o`),
  ]);
  execFileSync('clang++', ['-O2', '-Wl,--export-dynamic', '-pthread', join(out, `${name}-main.o`), `${assets}.o`, ...libs, '-o', exe]);
  return exe;
}

export interface XServer {
  display: string;
  stop(): void;
}

export async function startXvfb(): Promise<XServer> {
  const proc: ChildProcess = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const display = await new Promise<string>((ok, fail) => {
    let text = '';
    proc.stdout!.on('data', (d) => {
      text += String(d);
      if (text.includes('\n')) ok(`:${text.trim()}`);
    });
    proc.on('exit', () => fail(new Error('Xvfb ended')));
  });
  return { display, stop: () => void proc.kill('SIGTERM') };
}

const sleep = (ms: number) => new Promise((ok) => setTimeout(ok, ms));

/**
 * Starts `exe` on `x` with a fresh home, configuration and download folder,
 * waits (at most `timeoutMs`) for the download `report` to be complete (a
 * JSON text), ends the executable and its web processes, and returns the
 * report's text ('' when none came) and the time it took.
 */
export async function runHostUntilReport(exe: string, x: XServer, report: string, timeoutMs = 180_000): Promise<{ text: string; ms: number }> {
  const base = mkdtempSync(join(tmpdir(), 'ordavia-host-run-'));
  const home = join(base, 'home');
  const config = join(base, 'config');
  const downloads = join(base, 'downloads');
  mkdirSync(config, { recursive: true });
  mkdirSync(downloads, { recursive: true });
  writeFileSync(join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  const env = {
    ...process.env,
    DISPLAY: x.display,
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_CONFIG_HOME: config,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
  };
  const started = Date.now();
  // Its own process group, so that the web processes it starts end with it.
  const host = spawn(exe, [], { env, stdio: 'ignore', detached: true });
  const exited = new Promise((ok) => host.once('exit', ok));
  const path = join(downloads, report);
  let text = '';
  try {
    while (Date.now() - started < timeoutMs && host.exitCode === null) {
      if (existsSync(path)) {
        text = readFileSync(path, 'utf8');
        if (text.endsWith('}')) break;
      }
      await sleep(50);
    }
    return { text: text.endsWith('}') ? text : '', ms: Date.now() - started };
  } finally {
    if (host.exitCode === null) {
      try {
        process.kill(-host.pid!, 'SIGTERM');
      } catch {
        /* already gone */
      }
      await exited;
    }
    rmSync(base, { recursive: true, force: true, maxRetries: 5, retryDelay: 500 });
  }
}
