// Uses the real application inside the desktop host as a person would, for
// host_window_test's "driven" mode:
//   1. waits for the search database to open, installs the gazetteer pack from the
//      offline tab and watches the search database reopen;
//   2. opens the import tab and reports where its drop zone is (ordavia-driver-1.json);
//   3. waits for the file the test drops there from outside and reports what the
//      import panel made of it (ordavia-driver-2.json).
// Reports are downloads, which the host saves where the test looks. A failure is
// reported as ordavia-driver-failed.json.
(() => {
  'use strict';

  // What the search worker is asked ("open") and answers ("ready"/"error"), in order.
  const searchLog = [];
  const PageWorker = window.Worker;
  window.Worker = class extends PageWorker {
    constructor(url, options) {
      super(url, options);
      if (!options || options.name !== 'ordavia-search') return;
      const post = this.postMessage.bind(this);
      this.postMessage = (message, transfer) => {
        if (message && message.type === 'open') searchLog.push('open');
        return post(message, transfer);
      };
      this.addEventListener('message', (event) => {
        const type = event.data && event.data.type;
        if (type === 'ready' || type === 'error') searchLog.push(type);
      });
    }
  };

  const report = {};
  const text = (element) => (element ? element.textContent.replace(/\s+/g, ' ').trim() : '');
  const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

  async function until(what, test, ms = 90000) {
    const end = Date.now() + ms;
    for (;;) {
      const value = test();
      if (value) return value;
      if (Date.now() > end) throw new Error('timed out waiting for ' + what);
      await sleep(100);
    }
  }

  function download(name, body) {
    const url = URL.createObjectURL(new Blob([JSON.stringify(body)], { type: 'application/json' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 30000);
  }

  function openTab(label) {
    const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => text(t) === label);
    if (!tab) throw new Error('no tab ' + label);
    tab.click();
  }

  const searchStatus = () => text(document.querySelector('.search-status'));
  const packRow = () => document.querySelector('[data-pack="gazetteer"]');
  const packButton = (label) => [...(packRow()?.querySelectorAll('button') ?? [])].find((b) => text(b) === label);

  async function storedBytes(key) {
    const db = await new Promise((ok, fail) => {
      const request = indexedDB.open('ordavia-packs-v1');
      request.onsuccess = () => ok(request.result);
      request.onerror = () => fail(request.error);
    });
    try {
      const record = await new Promise((ok, fail) => {
        const request = db.transaction('files', 'readonly').objectStore('files').get(key);
        request.onsuccess = () => ok(request.result);
        request.onerror = () => fail(request.error);
      });
      return record ? record.body.byteLength : null;
    } finally {
      db.close();
    }
  }

  async function run() {
    await until('the frame', () => document.querySelector('.frame'));
    report.firstStatus = await until('the search database to open', () =>
      /^(Gói địa danh:|Chưa mở được)/.test(searchStatus()) ? searchStatus() : null,
    );

    openTab('Ngoại tuyến');
    const install = await until('the gazetteer pack download button', () => packButton('Tải về') || packButton('Cập nhật'));
    const asked = searchLog.length;
    install.click();
    report.packBadge = await until('the pack to be stored', () => {
      const badge = text(packRow()?.querySelector('.ly-badge'));
      return badge === 'Đã lưu' && !packButton('Tải về') ? badge : null;
    });
    report.installed = JSON.parse(localStorage.getItem('ordavia.installedPacks') || '[]').map((p) => p.id);
    report.storedBytes = await storedBytes('/data/gazetteer-hanoi.dbz');
    await until('the search database to reopen', () => searchLog.length >= asked + 2);
    report.searchAfterInstall = searchLog.slice(asked);
    openTab('Tìm kiếm');
    report.statusAfterInstall = await until('the search status', () =>
      /^(Gói địa danh:|Chưa mở được)/.test(searchStatus()) ? searchStatus() : null,
    );

    openTab('Dữ liệu');
    const zone = await until('the drop zone', () => document.querySelector('.ud-drop'));
    const box = zone.getBoundingClientRect();
    report.dropAt = { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
    download('ordavia-driver-1.json', report);

    const form = await until(
      'a dropped file',
      () => document.querySelector('form.ud-form') || document.querySelector('.ud-error-text'),
      240000,
    );
    download('ordavia-driver-2.json', {
      fileName: form.getAttribute('aria-label'),
      features: text(form.querySelector('.ud-stat-value')),
      layerName: form.querySelector('input.input')?.value ?? null,
      error: form.matches('.ud-error-text') ? text(form) : null,
    });
  }

  const start = () =>
    run().catch((error) =>
      download('ordavia-driver-failed.json', { error: String((error && error.message) || error), report }),
    );
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
  else start();
})();
