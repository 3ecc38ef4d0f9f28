// The user layers a page has stored in its object database, read from the
// page itself: what browser tests check to tell that something was (or was
// not) kept.
import type { Page } from 'playwright-core';
import type { UserLayer, UserLayerWithFeatures } from '../userdata/userLayer';

/** The stored layers in list order, each with its features parsed from the stored text; [] when none. */
export const storedLayers = (page: Page) =>
  page.evaluate(
    () =>
      new Promise<UserLayerWithFeatures[]>((done, fail) => {
        const req = indexedDB.open('ordavia');
        req.onerror = () => fail(req.error);
        req.onsuccess = () => {
          const db = req.result;
          if (!db.objectStoreNames.contains('userLayers')) {
            db.close();
            done([]);
            return;
          }
          const r = db.transaction('userLayers').objectStore('userLayers').index('position').getAll();
          r.onerror = () => fail(r.error);
          r.onsuccess = async () => {
            db.close();
            const out: UserLayerWithFeatures[] = [];
            for (const { body, ...rest } of r.result as Array<UserLayer & { body: { blob: Blob } }>) {
              out.push({ ...rest, data: JSON.parse(await body.blob.text()) } as UserLayerWithFeatures);
            }
            done(out);
          };
        };
      }),
  );
