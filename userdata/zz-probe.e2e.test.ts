import { it } from 'vitest';
import { startServer } from '/work/main/e2e/server';
import { openSession } from '/work/main/e2e/browser';
it('probe', async () => {
  const server = await startServer();
  const s = await openSession();
  s.page.on('console', (m) => console.log('[console]', m.type(), m.text()));
  s.page.on('pageerror', (e) => console.log('[pageerror]', e.stack));
  await s.page.goto(server.url + '/');
  await s.page.waitForTimeout(5000);
  console.log(await s.page.evaluate(() => document.body.innerHTML.slice(0, 500)));
  await s.close(); await server.close();
}, 60000);
