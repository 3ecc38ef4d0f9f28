// Running a web build inside the desktop host from node (host tests and
// benchmarks): links a host executable around a packed copy of the build with
// a driver script injected into its page, starts an X server, and runs the
// executable in a fresh profile until the page downloads its report. Needs a
// native build (its host libraries, the packer and the icon bundle);
// ORDAVIA_NATIVE names another build folder than build/native.
import { afterAll, beforeAll } from 'vitest';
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
 * Links `out`/ordavia_<name>: the host's start-up with `webDir` packed in and,
 * when given, the script at `driver` (read when the executable starts)
 * injected into every page; without one, the desktop executable's own start-up.
 */
export function linkHost(webDir: string, out: string, name: string, driver?: string): string {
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
    ...(driver ? [`-DORDAVIA_APP_DRIVER="${driver}"`] : []),
    `-I${join(REPO, 'host', 'gtk')}`,
    `-I${join(REPO, 'host', 'core')}`,
    `-I${REPO}`,
    '-c',
    join(REPO, 'host', 'gtk', driver ? 'app_driven_main.cpp' : 'main.cpp'),
    '-o',
    join(out, `${name}-main.o`),
  ]);
  execFileSync('clang++', ['-O2', '-Wl,--export-dynamic', '-pthread', join(out, `${name}-main.o`), `${assets}.o`, ...libs, '-o', exe]);
  return exe;
}

/**
 * The helpers of a driver script, as script text: `sleep(ms)`, `until(what,
 * test, ms, every)` (polls `test` every `every` ms, 100 unless given, until it
 * gives something, or throws after `ms`) and `download(body, name)`, which
 * hands `body` as JSON to the host as the download `name`, by default
 * `report` (what `runHostUntilReport` waits for).
 */
export function driverHelpers(report: string): string {
  return `  const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
  const until = async (what, test, ms = 120000, every = 100) => {
    const end = Date.now() + ms;
    for (;;) {
      const v = test();
      if (v) return v;
      if (Date.now() > end) throw new Error('timed out waiting for ' + what);
      await sleep(every);
    }
  };
  const download = (body, name = ${JSON.stringify(report)}) => {
    const url = URL.createObjectURL(new Blob([JSON.stringify(body)], { type: 'application/json' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.documentElement.append(link);
    link.click();
    link.remove();
  };`;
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

/**
 * For a host test file: before its tests (when `ready`) empties the folder
 * `out` and starts an X server, which is stopped after them. Returns the
 * server's getter, for use inside the tests.
 */
export function xServerForTests(out: string, ready: boolean): () => XServer {
  let x: XServer | undefined;
  beforeAll(async () => {
    if (!ready) return;
    rmSync(out, { recursive: true, force: true });
    mkdirSync(out, { recursive: true });
    x = await startXvfb();
  }, 60_000);
  afterAll(() => x?.stop());
  return () => x!;
}

const sleep = (ms: number) => new Promise((ok) => setTimeout(ok, ms));

/** A fresh profile for the host on an X server: home, configuration and download folder. */
export interface HostProfile {
  /** The environment to start the host with. */
  env: NodeJS.ProcessEnv;
  /** Where the host saves downloads. */
  downloads: string;
  /** Deletes the profile. */
  remove(): void;
}

export function freshHostProfile(x: XServer): HostProfile {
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
  return { env, downloads, remove: () => rmSync(base, { recursive: true, force: true, maxRetries: 5, retryDelay: 500 }) };
}

/** A running host executable. */
export interface RunningHost {
  /** True once it has ended by itself. */
  ended(): boolean;
  /** Ends it and its web processes; resolves once it has exited. */
  stop(): Promise<void>;
  /** Kills it and its web processes at once (SIGKILL), as a crash or a power cut would; resolves once it has exited. */
  kill(): Promise<void>;
}

/** Starts `exe` in `profile`, in its own process group so that the web processes it starts end with it. */
export function startHost(exe: string, profile: HostProfile): RunningHost {
  const host = spawn(exe, [], { env: profile.env, stdio: 'ignore', detached: true });
  const exited = new Promise((ok) => host.once('exit', ok));
  return {
    ended: () => host.exitCode !== null || host.signalCode !== null,
    async stop() {
      if (host.exitCode !== null || host.signalCode !== null) return;
      try {
        process.kill(-host.pid!, 'SIGTERM');
      } catch {
        /* already gone */
      }
      await exited;
    },
    async kill() {
      if (host.exitCode !== null || host.signalCode !== null) return;
      try {
        process.kill(-host.pid!, 'SIGKILL');
      } catch {
        /* already gone */
      }
      await exited;
    },
  };
}

/**
 * Waits (at most `timeoutMs`, and no longer than `host` runs) until the
 * download `report` in `profile` is complete (a JSON text); returns its text,
 * '' when none came.
 */
export async function waitForReport(host: RunningHost, profile: HostProfile, report: string, timeoutMs: number): Promise<string> {
  const started = Date.now();
  const path = join(profile.downloads, report);
  let text = '';
  while (Date.now() - started < timeoutMs && !host.ended()) {
    if (existsSync(path)) {
      text = readFileSync(path, 'utf8');
      if (text.endsWith('}')) return text;
    }
    await sleep(50);
  }
  return '';
}

/**
 * Starts `exe` on `x` with a fresh home, configuration and download folder,
 * waits (at most `timeoutMs`) for the download `report` to be complete (a
 * JSON text), ends the executable and its web processes, and returns the
 * report's text ('' when none came) and the time it took.
 */
export async function runHostUntilReport(
  exe: string,
  x: XServer,
  report: string,
  timeoutMs = 180_000,
  onReport?: () => void,
): Promise<{ text: string; ms: number }> {
  const profile = freshHostProfile(x);
  const started = Date.now();
  const host = startHost(exe, profile);
  try {
    const text = await waitForReport(host, profile, report, timeoutMs);
    onReport?.();
    return { text, ms: Date.now() - started };
  } finally {
    await host.stop();
    profile.remove();
  }
}
