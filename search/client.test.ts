import { copyFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { GazetteerClient, MSG_WORKER_FAILED, type GazetteerStatus, type WorkerLike } from './client';
import { FIXTURES, inThreadWorker, loadEngine, serveDirectory } from './testing/nodeWorker';
import type { ParsedAddress } from './text';

const lake: ParsedAddress = { kind: 'address', raw: 'Hồ Hoàn Kiếm', text: 'ho hoan kiem', alleys: [], street: 'ho hoan kiem' };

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
  it('answers searches at once with nothing before it is ready', async () => {
    const { client, workers } = makeClient();
    expect(client.status).toEqual({ state: 'idle' });
    expect(await client.search(lake)).toEqual({ results: [], ms: 0 });
    expect(workers).toHaveLength(0);
    const opening = client.open('absent.dbz');
    expect(client.status).toEqual({ state: 'loading' });
    expect(await client.search(lake)).toEqual({ results: [], ms: 0 });
    expect(client.seq).toBe(0);
    await opening;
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
    expect(await client.search(lake)).toEqual({ results: [], ms: 0 });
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
    // A failed search rejects only that request and leaves the state alone.
    await expect(client.search({ ...lake, alleys: 'x' } as unknown as ParsedAddress)).rejects.toThrow(/alleys/);
    expect(client.status.state).toBe('ready');
    expect((await client.search(lake)).results.length).toBeGreaterThan(0);
    expect(client.seq).toBe(5);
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
    expect(await client.search(lake)).toEqual({ results: [], ms: 0 });
    const settled = await Promise.race([waiting.then(() => 'settled'), new Promise((r) => setTimeout(() => r('pending'), 50))]);
    expect(settled).toBe('pending');
  });
});
