// Files dropped on the page. A browser lists them in the drop's FileList; the
// desktop host's web view leaves that list empty and hands the files over
// itself: "drop.files" through its bridge lists those of the last drop, each
// with an address of the local origin that streams the file's bytes and that
// only this drop answers to.
import { desktopBridge, type DesktopBridge } from '../app/desktop';
import type { ReadableFile } from './geojson';

export interface DroppedFile extends ReadableFile {
  readonly name: string;
  /** The bytes as a stream, read as they are consumed. */
  stream(): ReadableStream<Uint8Array>;
}

type Fetch = (url: string) => Promise<Response>;

const READ_FAILED = 'Không đọc được tệp đã thả. Hãy thả lại tệp.';

/**
 * The files of a drop. Call it from the drop handler itself: the event's data
 * cannot be read once the handler has returned.
 */
export function droppedFiles(transfer: DataTransfer | null, g: object = globalThis): Promise<DroppedFile[]> {
  const files: DroppedFile[] = Array.from(transfer?.files ?? []);
  const bridge = desktopBridge(g);
  return files.length > 0 || !bridge ? Promise.resolve(files) : hostDroppedFiles(bridge);
}

/** The files the host took from the last drop; a file it cannot read is left out. */
export async function hostDroppedFiles(
  bridge: DesktopBridge,
  fetchFile: Fetch = (url) => fetch(url, { cache: 'no-store' }),
): Promise<DroppedFile[]> {
  const listed: unknown = JSON.parse(String(await bridge.postMessage('drop.files')));
  if (!Array.isArray(listed)) return [];
  return listed.flatMap((entry: unknown): DroppedFile[] => {
    const { name, size, url } = (entry ?? {}) as { name?: unknown; size?: unknown; url?: unknown };
    if (typeof name !== 'string' || typeof size !== 'number' || !(size >= 0) || typeof url !== 'string') return [];
    return [hostFile(name, size, url, fetchFile)];
  });
}

function hostFile(name: string, size: number, url: string, fetchFile: Fetch): DroppedFile {
  // Resolves with the answer's body, or fails with a sentence the user can act on
  // (the host refuses a file of an older drop, or one that changed since the drop).
  const open = async (): Promise<Response> => {
    let response: Response;
    try {
      response = await fetchFile(url);
    } catch (error) {
      console.warn('dropped file', name, error);
      throw new Error(READ_FAILED);
    }
    if (!response.ok || !response.body) throw new Error(READ_FAILED);
    return response;
  };
  return {
    name,
    size,
    async arrayBuffer() {
      const response = await open();
      try {
        return await response.arrayBuffer();
      } catch (error) {
        console.warn('dropped file', name, error);
        throw new Error(READ_FAILED);
      }
    },
    stream() {
      let reader: ReadableStreamDefaultReader<Uint8Array> | null = null;
      return new ReadableStream<Uint8Array>({
        async pull(controller) {
          reader ??= (await open()).body!.getReader();
          const { done, value } = await reader.read();
          if (done) controller.close();
          else controller.enqueue(value);
        },
        cancel(reason) {
          return reader?.cancel(reason);
        },
      });
    },
  };
}
