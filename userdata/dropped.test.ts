import { describe, expect, it } from 'vitest';
import { droppedFiles, hostDroppedFiles } from './dropped';
import type { DesktopBridge } from '../app/desktop';

const ORIGIN = 'ordavia://localhost';

/**
 * A bridge and a local origin that answer like the desktop host after a drop of
 * `files`: the list through the bridge, the bytes at each readable file's address,
 * and a refusal for any other address (an older drop's, or none at all).
 */
function hostAfterDrop(files: Array<{ name: string; size: number; bytes?: string }>, token = 'a1b2') {
  const asked: Array<[string, unknown]> = [];
  const fetched: string[] = [];
  const served = new Map<string, Uint8Array<ArrayBuffer>>();
  const listed = files.map(({ name, size, bytes }, index) => {
    if (size < 0) return { name, size };
    const url = `${ORIGIN}/.dropped/${token}/${index}`;
    if (bytes !== undefined) served.set(url, new TextEncoder().encode(bytes));
    return { name, size, url };
  });
  const bridge: DesktopBridge = {
    os: 'linux',
    async postMessage(command, payload) {
      asked.push([command, payload]);
      if (command === 'drop.files') return JSON.stringify(listed);
      throw new Error('unknown command');
    },
  };
  const fetchFile = async (url: string) => {
    fetched.push(url);
    const body = served.get(url);
    if (!body) throw new TypeError('Load failed');
    return new Response(body);
  };
  return { bridge, asked, fetched, fetchFile };
}

const transfer = (files: File[]) => ({ files }) as unknown as DataTransfer;

async function readAll(stream: ReadableStream<Uint8Array>): Promise<string> {
  return new Response(stream).text();
}

describe('dropped files', () => {
  it('takes the FileList when the browser fills it, without asking the host', async () => {
    const { bridge, asked } = hostAfterDrop([{ name: 'khac.geojson', size: 2, bytes: '{}' }]);
    const file = new File(['{"a":1}'], 'lop.geojson');
    const files = await droppedFiles(transfer([file]), { __DESKTOP_BRIDGE__: bridge });
    expect(files).toEqual([file]);
    expect(asked).toEqual([]);
  });

  it('asks the host when the FileList is empty, and nothing outside the host', async () => {
    const { bridge } = hostAfterDrop([{ name: 'Quy hoạch.geojson', size: 2, bytes: '{}' }]);
    const files = await droppedFiles(transfer([]), { __DESKTOP_BRIDGE__: bridge });
    expect(files.map((f) => [f.name, f.size])).toEqual([['Quy hoạch.geojson', 2]]);
    expect(await droppedFiles(transfer([]), {})).toEqual([]);
    expect(await droppedFiles(null, { __DESKTOP_BRIDGE__: {} })).toEqual([]);
  });

  it('reads each file from its own address as bytes or as a stream, leaving out what the host cannot read', async () => {
    const host = hostAfterDrop([
      { name: 'thu-muc', size: -1 },
      { name: 'a.geojson', size: 3, bytes: 'abc' },
      { name: 'b.json', size: 5, bytes: '\u00ff\u0000đ' },
    ]);
    const files = await hostDroppedFiles(host.bridge, host.fetchFile);
    expect(files.map((f) => f.name)).toEqual(['a.geojson', 'b.json']);
    expect(new TextDecoder().decode(await files[1].arrayBuffer())).toBe('\u00ff\u0000đ');
    expect(await readAll(files[0].stream())).toBe('abc');
    expect(host.fetched).toEqual([`${ORIGIN}/.dropped/a1b2/2`, `${ORIGIN}/.dropped/a1b2/1`]);
    // Nothing travels through the bridge but the list.
    expect(host.asked).toEqual([['drop.files', undefined]]);
  });

  it('turns a refused read into a sentence the user can act on, and gives nothing for an odd list', async () => {
    const gone = hostAfterDrop([{ name: 'da-xoa.geojson', size: 5 }]);
    const [file] = await hostDroppedFiles(gone.bridge, gone.fetchFile);
    await expect(file.arrayBuffer()).rejects.toThrow('Không đọc được tệp đã thả. Hãy thả lại tệp.');
    await expect(readAll(file.stream())).rejects.toThrow('Không đọc được tệp đã thả. Hãy thả lại tệp.');
    const refusing = async () => new Response('not found', { status: 404 });
    const [again] = await hostDroppedFiles(gone.bridge, refusing);
    await expect(again.arrayBuffer()).rejects.toThrow('Không đọc được tệp đã thả.');
    const cases: unknown[] = [
      { name: 'x' },
      [{ name: 'x', size: 3 }], // no address: nothing to read it from
      [{ name: 'x', size: 'ba', url: `${ORIGIN}/.dropped/a/0` }],
      [{ name: 1, size: 3, url: `${ORIGIN}/.dropped/a/0` }],
    ];
    for (const answer of cases) {
      const odd: DesktopBridge = { os: 'linux', postMessage: async () => JSON.stringify(answer) };
      expect(await hostDroppedFiles(odd, gone.fetchFile)).toEqual([]);
    }
  });
});
