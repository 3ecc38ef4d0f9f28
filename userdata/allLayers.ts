// A file holding several layers (a zip of Shapefiles) taken whole: each of
// its other layers is read where the features are held, as the previewed one
// was, and every one must pass before any is added; then each is added as a
// layer of its own under the one declaration, named after its layer.
import { GeoJsonError } from './geojson';
import type { FormatChoice } from './formats/formatRead';
import { ConvertibleRefusal, ReadCancelled, type ReadResult } from './readClient';

/** One layer of the file, read. */
export interface LayerOfFile {
  layer: string;
  result: ReadResult;
}

/** What an offered conversion of one layer needs: that layer taken alone. */
const TAKE_ALONE = ' Hãy chọn riêng lớp này để chuyển hệ tọa độ.';

/** The refusal of a file taken whole, naming the layer that broke a rule. */
function layerRefusal(layer: string, e: unknown): GeoJsonError {
  const message = e instanceof Error && e.message ? e.message : 'Không đọc được lớp này.';
  return new GeoJsonError(`Lớp “${layer}”: ${message}${e instanceof ConvertibleRefusal ? TAKE_ALONE : ''}`);
}

/**
 * Reads every layer of `layers` but the one already previewed (`previewed`),
 * one after the other, with `choice` (its encoding) and each layer's name;
 * their stored forms are awaited too, so a layer that fails late fails here.
 * Rejects with the first refusal, naming its layer (a grid offer is dropped:
 * that layer can be taken alone and converted), or with ReadCancelled; then
 * everything read so far is let go by aborting `signal`'s controller, which
 * the caller does.
 */
export async function readOtherLayers(
  read: (choice: FormatChoice, signal: AbortSignal) => Promise<ReadResult>,
  layers: readonly string[],
  previewed: string,
  choice: FormatChoice,
  signal: AbortSignal,
): Promise<LayerOfFile[]> {
  const out: LayerOfFile[] = [];
  for (const layer of layers) {
    if (layer === previewed) continue;
    if (signal.aborted) throw new ReadCancelled();
    try {
      const result = await read({ ...choice, layer }, signal);
      await result.body;
      out.push({ layer, result });
    } catch (e) {
      if (e instanceof ReadCancelled) throw e;
      if (e instanceof ConvertibleRefusal) e.drop();
      throw layerRefusal(layer, e);
    }
  }
  return out;
}

/** The title of the layer of the file named `layer`, under the name the user gave the whole. */
export function titleOfLayer(name: string, layer: string): string {
  return `${name.trim()} – ${layer}`;
}

/** Resolves once the clock has moved past the millisecond it was called in. */
export async function nextMillisecond(): Promise<void> {
  const start = Date.now();
  while (Date.now() === start) await new Promise((resolve) => setTimeout(resolve, 1));
}
