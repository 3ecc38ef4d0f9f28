import { describe, expect, it } from 'vitest';
import { droppedFiles, hostDroppedFiles } from './dropped';
import type { DesktopBridge } from '../app/desktop';

/** A bridge that answers like the desktop host after a drop of `files`. */
function hostAfterDrop(files: Array<{ name: string; size: number; bytes?: string }>) {
  const asked: Array<[string, unknown]> = [];
  const bridge: DesktopBridge = {
    os: 'linux',
    async postMessage(command, payload) {
      asked.push([command, payload]);
      if (command === 'drop.files') return JSON.stringify(files.map(({ name, size }) => ({ name, size })));
      if (command === 'drop.read' && typeof payload === 'number' && files[payload]?.bytes !== undefined)
        return Buffer.from(files[payload].bytes).toString('base64');
      throw new Error('no such dropped file');
    },
  };
  return { bridge, asked };
}

const transfer = (files: File[]) => ({ files }) as unknown as DataTransfer;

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

  it('reads each file by its place in the host list, leaving out what the host cannot read', async () => {
    const { bridge, asked } = hostAfterDrop([
      { name: 'thu-muc', size: -1 },
      { name: 'a.geojson', size: 3, bytes: 'abc' },
      { name: 'b.json', size: 5, bytes: '\u00ff\u0000đ' },
    ]);
    const files = await hostDroppedFiles(bridge);
    expect(files.map((f) => f.name)).toEqual(['a.geojson', 'b.json']);
    expect(new TextDecoder().decode(await files[1].arrayBuffer())).toBe('\u00ff\u0000đ');
    expect(asked.at(-1)).toEqual(['drop.read', 2]);
  });

  it('passes on a refused read, and gives nothing for an answer that is not a list', async () => {
    const gone = hostAfterDrop([{ name: 'da-xoa.geojson', size: 5 }]);
    const [file] = await hostDroppedFiles(gone.bridge);
    await expect(file.arrayBuffer()).rejects.toThrow('no such dropped file');
    const odd: DesktopBridge = { os: 'linux', postMessage: async () => '{"name":"x"}' };
    expect(await hostDroppedFiles(odd)).toEqual([]);
  });
});
