// The built search worker in Chromium: the module Worker of the web edition
// (with its wasm engine as a fingerprinted asset) driven by the message
// protocol directly: typed text before open, open failure then retry, request
// ids, plain and gzip files.
import { readFileSync, readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DIST, startServer, type StaticServer } from '../e2e/server';
import { openSession, type Session } from '../e2e/browser';

const FIXTURES = resolve(import.meta.dirname, '../build/native/search/fixtures');
let server: StaticServer;
let session: Session;
let workerUrl: string;
let flakyRequests = 0;

beforeAll(async () => {
  const script = readdirSync(join(DIST, 'assets')).find((f) => /^searchWorker-[\w-]+\.js$/.test(f));
  if (!script) throw new Error('the built web edition has no search worker script');
  server = await startServer();
  workerUrl = `${server.url}/assets/${script}`;
  const files: Record<string, Buffer> = {
    '/test/city.db': readFileSync(join(FIXTURES, 'city.db')),
    '/test/city.dbz': readFileSync(join(FIXTURES, 'city.dbz')),
  };
  server.routes.push((_req, res, path) => {
    if (path === '/test/blank.html') {
      res.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><title>worker test</title>');
      return true;
    }
    if (path === '/test/flaky.dbz') {
      // Missing on the first request, present afterwards.
      if (flakyRequests++ === 0) res.writeHead(404).end('not found');
      else res.writeHead(200).end(files['/test/city.dbz']);
      return true;
    }
    const body = files[path];
    if (!body) return false;
    res.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(body);
    return true;
  });
  session = await openSession();
  await session.page.goto(`${server.url}/test/blank.html`);
});

afterAll(async () => {
  await session?.close();
  await server?.close();
});

/** Posts the messages to a fresh worker, one after the other, each after the previous answer. */
async function exchange(messages: unknown[]): Promise<unknown[]> {
  return session.page.evaluate(
    async ({ url, messages }) => {
      const worker = new Worker(url, { type: 'module' });
      const answers: unknown[] = [];
      const next = () =>
        new Promise<unknown>((resolve, reject) => {
          worker.onmessage = (e) => resolve(e.data);
          worker.onerror = (e) => reject(new Error(e.message || 'worker error'));
        });
      for (const m of messages) {
        const answer = next();
        worker.postMessage(m);
        answers.push(await answer);
      }
      worker.terminate();
      return answers;
    },
    { url: workerUrl, messages },
  );
}

const lake = 'Hồ Hoàn Kiếm';
const house = '34 Hàng Giấy';

describe('search worker in Chromium', () => {
  it('answers a search before open with the parse alone, then opens and searches by request id', async () => {
    const answers = (await exchange([
      { type: 'search', id: 1, text: lake, limit: 20 },
      { type: 'open', url: 'test/city.dbz' },
      { type: 'search', id: 2, text: lake, limit: 20 },
      { type: 'search', id: 3, text: house, limit: 2 },
    ])) as Array<Record<string, unknown>>;
    expect(answers[0]).toMatchObject({ type: 'results', id: 1, parsed: { kind: 'address', street: 'ho hoan kiem' }, results: [] });
    expect(answers[1]).toMatchObject({ type: 'ready', count: 42, meta: { schema: '1', built_at: '2026-10-28T14:21:31.893Z' } });
    expect(answers[2]).toMatchObject({ type: 'results', id: 2 });
    const lakeResults = answers[2].results as Array<{ id: string; score: number }>;
    expect(lakeResults[0].id).toBe('gz:8');
    expect(lakeResults[0].score).toBeCloseTo(37.95, 9);
    expect(answers[2].ms).toBeGreaterThanOrEqual(0);
    expect(answers[3]).toMatchObject({ type: 'results', id: 3 });
    expect((answers[3].results as Array<{ id: string }>).map((r) => r.id)).toEqual(['gz:11', 'gz:10']);
  });

  it('opens a plain database like a gzip one', async () => {
    const answers = (await exchange([
      { type: 'open', url: '/test/city.db' },
      { type: 'search', id: 1, text: house, limit: 20 },
    ])) as Array<Record<string, unknown>>;
    expect(answers[0]).toMatchObject({ type: 'ready', count: 42 });
    expect((answers[1].results as Array<{ score: number }>)[0].score).toBe(46);
  });

  it('reports a failed open without an id and succeeds on retry', async () => {
    const answers = await exchange([
      { type: 'open', url: 'test/flaky.dbz' },
      { type: 'search', id: 5, text: lake, limit: 20 },
      { type: 'open', url: 'test/flaky.dbz' },
      { type: 'open', url: 'test/missing.dbz' },
      { type: 'search', id: 6, text: lake, limit: 1 },
    ]);
    expect(answers[0]).toEqual({ type: 'error', message: 'HTTP 404' });
    expect(answers[1]).toMatchObject({ type: 'results', id: 5, results: [] });
    expect(answers[2]).toMatchObject({ type: 'ready', count: 42 });
    // A failed open leaves the worker without a database.
    expect(answers[3]).toEqual({ type: 'error', message: 'HTTP 404' });
    expect(answers[4]).toMatchObject({ type: 'results', id: 6, results: [] });
  });
});
