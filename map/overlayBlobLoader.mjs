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
