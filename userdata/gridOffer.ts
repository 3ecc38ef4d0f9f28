// The offer of our plane grids for a file refused for its coordinate system,
// worked out where the file was read (the worker holding the user layers'
// features): which grids put it near the city and where, the statistics of
// the file converted by each, and the conversion by the chosen one, in steps
// with progress. When no grid fits, the true cause is the refusal.
import {
  GeoJsonError,
  computeImportStats,
  validateGeoJson,
  type Feature,
  type ImportStats,
} from './geojson';
import { convertToWgs84, gridProjection, isRecord, landsNearCity, mapFeature, mapPositions, own, planeBounds } from './gridConvert';
import { degreesUnderGridRefusal, featureGeometries, mixedUnitsRefusal, outsideCityRefusal } from './gridRefusal';
import { GRIDS, epsgFromCrsName, gridByEpsg, gridById, type Grid } from './grids';
import { encodeBody, type LayerBody } from './layerBody';
import type { ReadPhase } from './worker/protocol';

const WGS84_EPSG = 4326;

/** One grid offered for a file: where the centre of the file's box lands, and what the file would hold. */
export interface OfferedGrid {
  /** The grid's key (userdata/grids.ts). */
  grid: string;
  /** [longitude, latitude] of the centre of the file's box. */
  centre: [number, number];
  /** Statistics of the converted file; null until asked for (see gridStats). */
  stats: ImportStats | null;
}

/** What the page is told of an offer: plain data, the parsed file stays where it was read. */
export interface OfferedGrids {
  /** The grid the file's own `crs` member names, when it is one of ours; then it is the only option. */
  declared: string | null;
  /** In the table's order of preference. */
  options: OfferedGrid[];
}

/** The refusal of a file some of our grids would convert: the sentence, and the grids. */
export class GridsOffered extends GeoJsonError {
  constructor(
    message: string,
    readonly offer: OfferedGrids,
  ) {
    super(message);
    this.name = 'GridsOffered';
  }
}

/** The grid a parsed value's `crs` member names (wherever it stands among the members), undefined for none or WGS 84. */
function declaredCode(value: unknown): number | undefined {
  if (!isRecord(value)) return undefined;
  const crs = own(value, 'crs');
  const props = isRecord(crs) ? own(crs, 'properties') : undefined;
  const name = isRecord(props) ? own(props, 'name') : undefined;
  const code = typeof name === 'string' ? epsgFromCrsName(name) : undefined;
  return code === WGS84_EPSG ? undefined : code;
}

/**
 * The grids that would turn a refused file into a valid one near the city;
 * null when the file's own refusal stands (it names a grid we do not know, or
 * it is in metres that no grid places near the city). Throws the true cause
 * when there is one to tell: features in different units, a file declaring
 * one of our grids whose positions are in degrees or lie outside the city in
 * that grid, or a fault the conversion reveals (a ring too short…).
 *
 * A file naming a grid of ours in its `crs` member gets that grid alone. One
 * full conversion, by the most preferred grid, tells whether the file is
 * valid apart from its coordinates and gives that option's statistics. Every
 * option puts every position near the city, so the other checks come out the
 * same whatever the grid; the other options' statistics, a full conversion
 * each, are asked for apart (`gridStats`) so that a large file is offered at
 * once. `pause` is awaited between grids (a read may be stopped there).
 */
export async function offerGrids(value: unknown, pause: () => Promise<void> = async () => {}): Promise<OfferedGrids | null> {
  const code = declaredCode(value);
  const declared = code === undefined ? null : (gridByEpsg(code) ?? null);
  // A file stating a grid we do not know is not guessed at.
  if (code !== undefined && !declared) return null;
  const geometries = featureGeometries(value);
  const refusal = mixedUnitsRefusal(geometries, declared) ?? (declared && degreesUnderGridRefusal(geometries, declared));
  if (refusal) throw refusal;
  const bounds = planeBounds(value);
  if (!bounds) return null;
  const options: OfferedGrid[] = [];
  for (const grid of declared ? [declared] : GRIDS) {
    await pause();
    const projection = await gridProjection(grid);
    if (!landsNearCity(bounds, projection)) {
      if (!declared) continue;
      // The box is a quick test; the declared grid is held to every position.
      const outside = outsideCityRefusal(geometries, projection);
      if (outside) throw outside;
    }
    const centre = projection.toWgs84((bounds[0] + bounds[2]) / 2, (bounds[1] + bounds[3]) / 2);
    // The first option's conversion refuses the file for whatever else is wrong with it.
    const stats = options.length === 0 ? computeImportStats(convertToWgs84(value, projection)) : null;
    options.push({ grid: grid.id, centre, stats });
  }
  if (options.length === 0) return null;
  return { declared: declared?.id ?? null, options };
}

function gridOf(id: string): Grid {
  const grid = gridById(id);
  if (!grid) throw new GeoJsonError('');
  return grid;
}

/** The statistics of the offered file converted by the grid with key `grid`. */
export async function gridStats(value: unknown, grid: string): Promise<ImportStats> {
  return computeImportStats(convertToWgs84(value, await gridProjection(gridOf(grid))));
}

/** Features converted between two reports of progress. */
const CONVERT_SLICE = 20000;

export interface ConvertSteps {
  progress(phase: ReadPhase, fraction: number): void;
  stats(stats: ImportStats): void;
  /** Throws when the conversion was stopped. */
  live(): void;
}

/** Resolves after the current task, so a message waiting (a stop) is taken first. */
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * The offered file converted by the grid with key `grid`, validated like any
 * imported file, measured (the statistics handed over at once) and put in its
 * stored form: the features of a collection a slice at a time, with progress
 * and a chance to stop between slices.
 */
export async function convertOffered(value: unknown, grid: string, steps: ConvertSteps): Promise<{ body: LayerBody; features: Feature[] }> {
  const projection = await gridProjection(gridOf(grid));
  const fn = (x: number, y: number) => projection.toWgs84(x, y);
  let converted: unknown;
  const features = isRecord(value) && own(value, 'type') === 'FeatureCollection' ? own(value, 'features') : undefined;
  if (isRecord(value) && Array.isArray(features)) {
    const frame = mapPositions({ ...value, features: [] }, fn) as Record<string, unknown>;
    const out: unknown[] = new Array(features.length);
    for (let from = 0; from < features.length; from += CONVERT_SLICE) {
      const to = Math.min(features.length, from + CONVERT_SLICE);
      for (let i = from; i < to; i++) out[i] = mapFeature(features[i], fn);
      steps.progress('read', to / features.length);
      await nextTask();
      steps.live();
    }
    converted = { ...frame, features: out };
  } else {
    converted = mapPositions(value, fn);
    steps.progress('read', 1);
  }
  const collection = validateGeoJson(converted);
  steps.live();
  steps.progress('check', 0.5);
  steps.stats(computeImportStats(collection));
  steps.live();
  const total = collection.features.length;
  const body = encodeBody(collection, (done) => steps.progress('store', total ? done / total : 1));
  return { body, features: collection.features };
}
