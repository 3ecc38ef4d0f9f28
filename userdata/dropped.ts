// Files dropped on the page. A browser lists them in the drop's FileList; the
// desktop host's web view leaves that list empty and hands the files over
// through its bridge instead: "drop.files" lists those of the last drop, and
// "drop.read" with a file's place in that list answers with its bytes in base64.
import { desktopBridge, type DesktopBridge } from '../app/desktop';
import type { ReadableFile } from './geojson';

export interface DroppedFile extends ReadableFile {
  readonly name: string;
}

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
export async function hostDroppedFiles(bridge: DesktopBridge): Promise<DroppedFile[]> {
  const listed: unknown = JSON.parse(String(await bridge.postMessage('drop.files')));
  if (!Array.isArray(listed)) return [];
  return listed.flatMap((entry: unknown, index): DroppedFile[] => {
    const { name, size } = (entry ?? {}) as { name?: unknown; size?: unknown };
    if (typeof name !== 'string' || typeof size !== 'number' || !(size >= 0)) return [];
    return [
      {
        name,
        size,
        async arrayBuffer() {
          const encoded = await bridge.postMessage('drop.read', index);
          if (typeof encoded !== 'string') throw new Error('Không đọc được tệp.');
          return fromBase64(encoded);
        },
      },
    ];
  });
}

function fromBase64(text: string): ArrayBuffer {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}
