import { it } from 'vitest';
import { startServer } from '../e2e/server';
import { openSession } from '../e2e/browser';
it('probe', async () => {
  const server = await startServer(process.env.ORDAVIA_DIST);
  const s = await openSession();
  const p = s.page;
  p.on('console', (m) => console.log('console', m.type(), m.text().slice(0, 300)));
  p.on('pageerror', (e) => console.log('pageerror', e.message, e.stack?.slice(0, 500)));
  await p.goto(server.url + '/');
  await p.waitForSelector('.frame', { timeout: 15000 }).catch(() => console.log('NO FRAME'));
  await s.close(); await server.close();
}, 120000);
