// Loaded into each of the renderer's workers: overlays whose data is an
// "ordavia-blob://layer/<object URL>" address are fetched and parsed here,
// in the worker, instead of on the page's thread.
const scheme = 'ordavia-blob';
self.addProtocol(scheme, async (params) => {
  const url = decodeURIComponent(params.url.slice(params.url.indexOf('/', scheme.length + 3) + 1));
  const response = await fetch(url);
  if (!response.ok) throw new Error('Không đọc được lớp.');
  return { data: await response.json() };
});

// Data loaded from an address is normally sent back to the page so that the
// page can hand it out again; for these overlays the page holds its own copy,
// and sending tens of megabytes back would block the page for seconds. The
// answer to "load data" ("LD") leaves it out for them.
const actor = self.worker && self.worker.actor;
const loadData = actor && actor.messageHandlers && actor.messageHandlers.LD;
if (loadData) {
  actor.registerMessageHandler('LD', async (mapId, params, abort) => {
    const result = await loadData(mapId, params, abort);
    const url = params && params.request && params.request.url;
    if (result && typeof url === 'string' && url.startsWith(scheme + '://')) delete result.data;
    return result;
  });
}
