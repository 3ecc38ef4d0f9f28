import { copyFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { GazetteerClient, MSG_CLIENT_STOPPED, MSG_WORKER_FAILED, type GazetteerStatus, type WorkerLike } from './client';
import { FIXTURES, inThreadWorker, loadEngine, serveDirectory } from './testing/nodeWorker';

const lake = 'Hồ Hoàn Kiếm';

const dir = mkdtempSync(join(tmpdir(), 'ordavia-client-'));
let server: Awaited<ReturnType<typeof serveDirectory>>;
beforeAll(async () => {
  server = await serveDirectory(dir);
});
afterAll(async () => {
  await server.close();
});

async function until(condition: () => boolean): Promise<void> {
  for (let i = 0; i < 500 && !condition(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(condition()).toBe(true);
}

function makeClient() {
  const statuses: GazetteerStatus[] = [];
  const workers: Array<ReturnType<typeof inThreadWorker>> = [];
  const client = new GazetteerClient(
    (s) => statuses.push(s),
    () => {
      const w = inThreadWorker({
        loadEngine,
        fetch: (url) => fetch(url),
        resolveUrl: (url) => new URL(url, server.base).href,
        now: () => performance.now(),
      });
      workers.push(w);
      return w;
    },
  );
  return { client, statuses, workers };
}

describe('GazetteerClient', { timeout: 30_000 }, () => {
  it('answers the parse before the gazetteer is open, without gazetteer rows', async () => {
    const { client, workers } = makeClient();
    expect(client.status).toEqual({ state: 'idle' });
    const early = await client.search('ngõ 165 Cầu Giấy');
    expect(workers).toHaveLength(1); // the first search starts the worker
    expect(early).toMatchObject({ description: 'ngõ 165 · đường/địa danh “cau giay”', results: [] });
    expect(early.parsed).toMatchObject({ kind: 'address', alleys: [{ type: 'ngo', value: '165' }], street: 'cau giay' });
    const coordinate = await client.search('21.0287, 105.8525');
    expect(coordinate.parsed).toMatchObject({ kind: 'coordinate', inHanoi: true });
    expect(coordinate.results.map((r) => r.id)).toEqual(['coord:21.0287,105.8525']);
    await client.open('absent.dbz');
    expect((await client.search(lake)).results).toEqual([]);
    expect(workers).toHaveLength(1);
  });

  it('fails an open, completes every waiter, then recovers on retry', async () => {
    const { client, statuses, workers } = makeClient();
    const first = client.open('gazetteer.dbz');
    const second = client.open('gazetteer.dbz');
    expect(client.openWaiters).toHaveLength(2);
    const errors = await Promise.all([first, second]);
    expect(errors[0]).toEqual({ state: 'error', message: 'HTTP 404' });
    expect(errors[1]).toBe(errors[0]);
    expect(client.openWaiters).toHaveLength(0);
    expect((await client.search(lake)).results).toEqual([]);
    // The second open ends in its own error.
    await until(() => statuses.filter((s) => s.state === 'error').length === 2);

    copyFileSync(join(FIXTURES, 'city.dbz'), join(dir, 'gazetteer.dbz'));
    const ready = await client.open('gazetteer.dbz');
    expect(ready).toMatchObject({ state: 'ready', count: 42, meta: { schema: '1' } });
    expect(workers).toHaveLength(1); // the worker is reused
    expect(statuses.map((s) => s.state)).toEqual(['loading', 'loading', 'error', 'error', 'loading', 'ready']);
  });

  it('numbers requests from 1 and pairs answers with them', async () => {
    copyFileSync(join(FIXTURES, 'city.db'), join(dir, 'plain.db'));
    const { client } = makeClient();
    await client.open('plain.db');
    const answers = await Promise.all([client.search(lake, 1), client.search(lake), client.search(lake, 3)]);
    expect(client.seq).toBe(3);
    expect(answers.map((a) => a.results.length)).toEqual([1, 4, 3]);
    expect(answers[0].results[0].id).toBe('gz:8');
    expect(client.pending.size).toBe(0);
    expect(client.seq).toBe(3);
  });

  it('rejects a failed search with the engine message and leaves the state alone', async () => {
    copyFileSync(join(FIXTURES, 'broken.db'), join(dir, 'broken.db'));
    const { client } = makeClient();
    expect(await client.open('broken.db')).toMatchObject({ state: 'ready' });
    await expect(client.search(lake)).rejects.toThrow(/places_fts/);
    expect(client.status.state).toBe('ready');
    // A coordinate needs no gazetteer and is still answered.
    expect((await client.search('21.0287, 105.8525')).results).toHaveLength(1);
    expect(client.pending.size).toBe(0);
  });

  it('goes to error when the worker cannot start or fails, and dispose stops it', async () => {
    const broken = new GazetteerClient(
      () => {},
      () => {
        throw new Error('');
      },
    );
    expect(await broken.open('x')).toEqual({ state: 'error', message: MSG_WORKER_FAILED });

    const { client, workers } = makeClient();
    copyFileSync(join(FIXTURES, 'city.db'), join(dir, 'd.db'));
    await client.open('d.db');
    const w = workers[0] as WorkerLike;
    w.onerror?.({ message: '', preventDefault() {} } as ErrorEvent);
    expect(client.status).toEqual({ state: 'error', message: MSG_WORKER_FAILED });

    await client.open('d.db');
    const waiting = client.search(lake);
    client.dispose();
    expect(workers[0].terminated).toBe(true);
    expect(client.worker).toBeNull();
    expect(client.status.state).toBe('ready');
    // The waiting search fails instead of hanging, and so does any later one; nothing restarts.
    await expect(waiting).rejects.toThrow(MSG_CLIENT_STOPPED);
    await expect(client.search(lake)).rejects.toThrow(MSG_CLIENT_STOPPED);
    expect(workers).toHaveLength(1);
    expect(client.pending.size).toBe(0);
  });
});
