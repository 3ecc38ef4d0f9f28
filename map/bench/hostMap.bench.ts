// The offline basemap inside the desktop host, under Xvfb: links a host
// executable around the map-check page (map/hostcheck) with the host's
// libraries (e2e/host.ts), runs it twice (light, then dark) in one fresh
// profile, waits for the page's report download, photographs the window while
// the host still shows it and prints the timings. Needs a native build
// (scripts/build.sh, or ORDAVIA_NATIVE naming one) first.
//   npm run bench:web -- map/bench/hostMap.bench.ts
import { expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { tmpdir } from 'node:os';
import { build } from 'vite';
import { centreBasemapFixture } from '../pmtilesFixture';
import { freshHostProfile, hostBuildPresent, linkHost, startHost, startXvfb, waitForReport } from '../../e2e/host';

const REPO = resolve(import.meta.dirname, '..', '..');
const OUT = join(REPO, 'build', 'mapcheck');
const SHARED_DATA = resolve(REPO, '..', 'shared', 'data');
const SHOTS = process.env.ORDAVIA_SHOTS ?? tmpdir();

/** Fonts, sprites and the archive: the build's when present, else the raw data and a small archive. */
function stagePublic(dir: string): string {
  mkdirSync(join(dir, 'packs'), { recursive: true });
  const built = join(REPO, 'build', 'public');
  cpSync(existsSync(join(built, 'fonts')) ? join(built, 'fonts') : join(SHARED_DATA, 'glyphs'), join(dir, 'fonts'), { recursive: true });
  cpSync(existsSync(join(built, 'sprites')) ? join(built, 'sprites') : join(SHARED_DATA, 'sprites'), join(dir, 'sprites'), { recursive: true });
  const archive = join(built, 'packs', 'hanoi-basemap.pmtiles');
  if (existsSync(archive)) {
    cpSync(archive, join(dir, 'packs', 'hanoi-basemap.pmtiles'));
    return 'shipped';
  }
  writeFileSync(join(dir, 'packs', 'hanoi-basemap.pmtiles'), centreBasemapFixture(10, 14));
  return 'centre fixture';
}

/** Mean luminance and number of distinct colours of the screen (PPM from ImageMagick). */
function screenStats(display: string, png: string): { luminance: number; colours: number } {
  execFileSync('import', ['-display', display, '-window', 'root', png]);
  const ppm = execFileSync('convert', [png, '-depth', '8', 'ppm:-'], { maxBuffer: 64 << 20 });
  // P6\n<w> <h>\n255\n<data>
  let at = 0;
  const fields: string[] = [];
  while (fields.length < 4) {
    let end = at;
    while (ppm[end] !== 0x0a && ppm[end] !== 0x20) end++;
    const word = ppm.subarray(at, end).toString();
    if (word) fields.push(word);
    at = end + 1;
  }
  const data = ppm.subarray(at);
  let sum = 0;
  const colours = new Set<number>();
  for (let i = 0; i + 2 < data.length; i += 3) {
    sum += 0.2126 * data[i] + 0.7152 * data[i + 1] + 0.0722 * data[i + 2];
    colours.add((data[i] >> 3) * 1024 + (data[i + 1] >> 3) * 32 + (data[i + 2] >> 3));
  }
  return { luminance: sum / (data.length / 3), colours: colours.size };
}

interface Report {
  flavour: string;
  origin: string;
  workerUrl: string;
  archiveBytes: number;
  basemapKey: string;
  marks: Record<string, number>;
  labels: string[];
  glyphs: string[];
  sprites: string[];
  errors: string[];
}

it('offline basemap in the desktop host (light, then dark)', async () => {
  if (!hostBuildPresent()) {
    console.log('skipped: no native host build (run scripts/build.sh)');
    return;
  }
  rmSync(OUT, { recursive: true, force: true });
  mkdirSync(OUT, { recursive: true });
  const archiveKind = stagePublic(join(OUT, 'public'));
  await build({
    configFile: false,
    root: join(REPO, 'map', 'hostcheck'),
    base: '/',
    publicDir: join(OUT, 'public'),
    logLevel: 'warn',
    build: { outDir: join(OUT, 'web'), emptyOutDir: true, target: 'es2022', assetsInlineLimit: 0, chunkSizeWarningLimit: 4000 },
  });
  const exe = linkHost(join(OUT, 'web'), OUT, 'mapcheck');

  const x = await startXvfb();
  const profile = freshHostProfile(x);
  const reports: Array<Report & { wallMs: number; screen: { luminance: number; colours: number } }> = [];
  try {
    for (const flavour of ['light', 'dark']) {
      const started = Date.now();
      const host = startHost(exe, profile);
      let text: string;
      let screen: { luminance: number; colours: number };
      let wallMs: number;
      try {
        text = await waitForReport(host, profile, `ordavia-mapcheck-${flavour}.json`, 240_000);
        wallMs = Date.now() - started;
        // The screen is taken while the host still shows the map.
        screen = screenStats(x.display, join(SHOTS, `ordavia-host-map-z14-${flavour}.png`));
      } finally {
        await host.stop();
      }
      expect(text, `no report from the ${flavour} run`).toMatch(/}$/);
      const report = JSON.parse(text) as Report & { timedOut?: boolean };
      console.log(`${flavour}: ${wallMs} ms, ${JSON.stringify({ ...report, labels: report.labels?.length })}`);
      expect(report.timedOut, `the ${flavour} map did not settle`).toBeUndefined();
      reports.push({ ...report, wallMs, screen });
    }
  } finally {
    x.stop();
    profile.remove();
  }

  console.log(`\nmap in the desktop host (WebKitGTK, Xvfb, llvmpipe), archive: ${archiveKind} ${reports[0].archiveBytes} bytes`);
  for (const r of reports) {
    const m = r.marks;
    console.log(
      `${r.flavour.padEnd(5)} process start → report ${r.wallMs} ms; from navigation start: map created ${Math.round(m.mapCreated)} ms, archive read ${Math.round(
        m.archiveRead,
      )} ms, style loaded ${Math.round(m.styleLoaded)} ms, first idle ${Math.round(m.firstIdle)} ms; screen luminance ${Math.round(
        r.screen.luminance,
      )}, colours ${r.screen.colours}; labels ${r.labels.length} (${r.labels.slice(0, 3).join(' | ')}); glyph and sprite requests seen ${r.glyphs.length + r.sprites.length}; errors ${r.errors.length}`,
    );
  }
  const [light, dark] = reports;
  // Glyphs that failed to load would have come back as the entry page and
  // raised a renderer error; placed labels with Vietnamese letters and no
  // error show that the shipped ranges were read.
  for (const r of reports) {
    expect(r.basemapKey).toBe(`offline:${r.flavour === 'dark'}:${r.archiveBytes}`);
    expect(r.workerUrl.startsWith(r.origin)).toBe(true);
    expect(r.errors).toEqual([]);
    expect(r.labels.some((l) => /[ăđĩũơưạ-ỹĂĐĨŨƠƯẠ-Ỹ]/.test(l))).toBe(true);
  }
  expect(light.screen.luminance).toBeGreaterThan(dark.screen.luminance + 40);
});
