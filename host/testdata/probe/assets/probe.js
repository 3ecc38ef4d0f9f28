// Checks what the application relies on inside the desktop host, then reports the
// result by downloading it (the host saves it and answers with an event), which
// also exercises the download path end to end.
const results = {};

async function check(name, run) {
  try {
    results[name] = await run();
  } catch (error) {
    results[name] = 'error: ' + (error && error.message ? error.message : String(error));
  }
}

function withTimeout(promise, ms, what) {
  return Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(what + ' timed out')), ms))]);
}

function idbRequest(request) {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function download(name, text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 30000);
}

// A script that sends the page to a data: address without anything the user did
// must neither replace the page nor leave a file in the download folder (the test
// lists that folder at the end).
location.href = 'data:text/plain;charset=utf-8,kh%C3%B4ng%20%C4%91%C6%B0%E1%BB%A3c%20l%C6%B0u';

await check('origin', () => location.origin);
await check('secureContext', () => window.isSecureContext === true);
await check('bridge', () => {
  const bridge = window.__DESKTOP_BRIDGE__;
  return typeof bridge === 'object' && bridge.os === 'linux' &&
    Object.isFrozen(bridge);
});
// A keyed message gets the host's answer: nothing was dropped yet, so an empty list.
await check('bridgeMessage', async () => (await window.__DESKTOP_BRIDGE__.postMessage('drop.files')) === '[]');
await check('wrappedPostMessageGetsNoKey', async () => {
  // Page code that wraps the endpoint's postMessage, on the object and on its
  // prototype, after the bridge script ran: the bridge's messages must not pass it.
  const endpoint = window.webkit.messageHandlers.ordavia;
  const prototype = Object.getPrototypeOf(endpoint);
  const seen = [];
  const wrap = (original) => function (message) {
    seen.push(String(message));
    return original.apply(this, arguments);
  };
  const ownBefore = Object.getOwnPropertyDescriptor(endpoint, 'postMessage');
  const protoBefore = Object.getOwnPropertyDescriptor(prototype, 'postMessage');
  endpoint.postMessage = wrap(endpoint.postMessage);
  if (protoBefore) prototype.postMessage = wrap(protoBefore.value);
  try {
    const answer = await window.__DESKTOP_BRIDGE__.postMessage('drop.files');
    return answer === '[]' && seen.length === 0;
  } finally {
    if (ownBefore) Object.defineProperty(endpoint, 'postMessage', ownBefore);
    else delete endpoint.postMessage;
    if (protoBefore) Object.defineProperty(prototype, 'postMessage', protoBefore);
  }
});
await check('wrongKeyRefused', async () => {
  try {
    await window.webkit.messageHandlers.ordavia.postMessage('AAAAAAAAAAAAAAAAAAAA\ndrop.files\nnull');
    return false;
  } catch (error) {
    return String(error.message || error).includes('wrong bridge key');
  }
});
await check('missingKeyRefused', async () => {
  try {
    await window.webkit.messageHandlers.ordavia.postMessage({ command: 'drop.files' });
    return false;
  } catch {
    return true;
  }
});
await check('styleNonce', () => getComputedStyle(document.body).backgroundColor === 'rgb(11, 18, 32)');
await check('inlineScriptBlocked', () => window.inlineScriptRan !== true);
await check('cryptoSubtle', async () => {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode('abc')));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('').startsWith('ba7816bf8f01cfea');
});
await check('webAssembly', async () => {
  const { instance } = await WebAssembly.instantiateStreaming(fetch('/assets/add.wasm'));
  return instance.exports.add(2, 3) === 5;
});
await check('moduleWorker', () => withTimeout(new Promise((resolve, reject) => {
  const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
  worker.onmessage = (event) => { resolve(event.data === 'worker:5'); worker.terminate(); };
  worker.onerror = () => reject(new Error('worker failed'));
  worker.postMessage([2, 3]);
}), 15000, 'worker'));
await check('indexedDB', async () => {
  const open = indexedDB.open('probe', 1);
  open.onupgradeneeded = () => open.result.createObjectStore('kv');
  const db = await idbRequest(open);
  const before = await idbRequest(db.transaction('kv').objectStore('kv').get('runs'));
  await idbRequest(db.transaction('kv', 'readwrite').objectStore('kv').put((before || 0) + 1, 'runs'));
  db.close();
  return before || 0;
});
await check('localStorageRuns', () => {
  const before = Number(localStorage.getItem('probe.runs') || 0);
  localStorage.setItem('probe.runs', String(before + 1));
  return before;
});
await check('queryIgnored', async () => {
  const plain = await (await fetch('/data/wards.geojson')).text();
  const withQuery = await (await fetch('/data/wards.geojson?v=2026-01-01')).text();
  return plain === withQuery && plain.includes('Hoàn Kiếm');
});
await check('missingIsEntryPage', async () => {
  const response = await fetch('/data/khong-co.json');
  return response.status === 200 && response.headers.get('content-type') === 'text/html' &&
    (await response.text()).includes('<div id="root">');
});
await check('allowOrigin', async () => (await fetch('/data/wards.geojson')).headers.get('access-control-allow-origin'));

results.done = true;
document.title = 'probe done';

let reported = false;
window.addEventListener('ordavia-download', (event) => {
  if (reported) return;
  reported = true;
  download('ordavia-probe-event.json', JSON.stringify(event.detail));
});
download('ordavia-probe.json', JSON.stringify(results));

// A file dropped on the window must reach the page's own drop handling (and never
// replace the page): report its name and text by another download.
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
});
// The host lists the drop's files through the bridge and streams each from an
// address of the local origin that only this drop answers to.
async function readThroughHost() {
  const listed = JSON.parse(await window.__DESKTOP_BRIDGE__.postMessage('drop.files'));
  const url = listed[0] && listed[0].url;
  if (!url) return { listed };
  const refused = async (address) => {
    try {
      await (await fetch(address)).arrayBuffer();
      return false;
    } catch {
      return true;
    }
  };
  const place = url.lastIndexOf('/');
  const token = url.slice(0, place).split('/').pop();
  const otherToken = token.replace(/^./, (c) => (c === '0' ? '1' : '0'));
  return {
    listed,
    text: await (await fetch(url)).text(),
    pastTheEndRefused: await refused(url.slice(0, place) + '/1'),
    otherTokenRefused: await refused(url.slice(0, place).replace(token, otherToken) + '/0'),
    withoutTokenRefused: await refused('/.dropped/0'),
  };
}
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  // The drop's data can be read only before the handler first waits.
  const file = event.dataTransfer.files[0];
  const types = Array.from(event.dataTransfer.types);
  const uris = event.dataTransfer.getData('text/uri-list');
  const name = file ? file.name : null;
  const text = file ? await file.text() : null;
  let host;
  try {
    host = await readThroughHost();
  } catch (error) {
    host = 'error: ' + (error && error.message ? error.message : String(error));
  }
  download('ordavia-drop.json', JSON.stringify({
    name,
    text,
    types,
    uris,
    host,
  }));
});
