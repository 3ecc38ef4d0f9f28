// Search latency of the WebAssembly engine as the search worker runs it
// (typed text in, answer JSON with parse and results out), over the same typed
// queries as the native benchmark, plus the open time (gunzip + copy +
// deserialize + meta + count). Also the page's parse line per keystroke.
//   NODE_PATH=/usr/share/nodejs node search/wasm/bench.mjs [FILE.dbz]
// ORDAVIA_WASM_DIR names another folder holding search-engine.{mjs,wasm} (to compare builds).
// Without a file: build/public/data/gazetteer-hanoi.dbz, else a generated one
// (build/native/search/ordavia-search-fixture generated 52000 …).
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { resolve } from 'node:path';
import { performance } from 'node:perf_hooks';

const repo = resolve(import.meta.dirname, '../..');
let file = process.argv[2];
if (!file) {
  file = resolve(repo, 'build/public/data/gazetteer-hanoi.dbz');
  if (!existsSync(file)) {
    file = resolve(repo, 'build/bench/generated-52000.dbz');
    if (!existsSync(file)) {
      execFileSync('mkdir', ['-p', resolve(repo, 'build/bench')]);
      execFileSync(resolve(repo, 'build/native/search/ordavia-search-fixture'), ['generated', '52000', file]);
    }
  }
}

const wasmDir = resolve(process.env.ORDAVIA_WASM_DIR ?? resolve(repo, 'build/wasm'));
const { default: createSearchEngine } = await import(resolve(wasmDir, 'search-engine.mjs'));
const engine = await createSearchEngine({ wasmBinary: readFileSync(resolve(wasmDir, 'search-engine.wasm')) });
const enc = new TextEncoder();
const dec = new TextDecoder();

function put(text) {
  const bytes = enc.encode(text);
  const ptr = engine._ord_alloc(bytes.length);
  engine.HEAPU8.set(bytes, ptr);
  return [ptr, bytes.length];
}
function take(ptr) {
  const h = engine.HEAPU8;
  const n = (h[ptr] | (h[ptr + 1] << 8) | (h[ptr + 2] << 16) | (h[ptr + 3] << 24)) >>> 0;
  const text = dec.decode(h.subarray(ptr + 4, ptr + 4 + n));
  engine._ord_free(ptr);
  return text;
}

const stored = readFileSync(file);
const t0 = performance.now();
const plain = stored[0] === 0x1f && stored[1] === 0x8b ? gunzipSync(stored) : stored;
const t1 = performance.now();
const buffer = engine._ord_db_alloc(plain.length);
engine.HEAPU8.set(plain, buffer);
const handleOut = engine._ord_alloc(4);
const opened = JSON.parse(take(engine._ord_gazetteer_open(buffer, plain.length, handleOut)));
const h8 = engine.HEAPU8;
const handle = (h8[handleOut] | (h8[handleOut + 1] << 8) | (h8[handleOut + 2] << 16) | (h8[handleOut + 3] << 24)) >>> 0;
const t2 = performance.now();
if (opened.error) throw new Error(opened.error);

// Elapsed milliseconds of one search; `cpu.ms` gets the process's CPU time for it,
// the steadier figure on a busy machine.
function search(typed, cpu = {}) {
  const cpuStart = process.cpuUsage();
  const start = performance.now();
  const [p, n] = put(typed);
  const answer = JSON.parse(take(engine._ord_query(handle, p, n, 20)));
  engine._ord_free(p);
  if (answer.error) throw new Error(answer.error);
  const elapsed = performance.now() - start;
  const used = process.cpuUsage(cpuStart);
  cpu.ms = (used.user + used.system) / 1000;
  return elapsed;
}

function describe(typed) {
  const start = performance.now();
  const [p, n] = put(typed);
  take(engine._ord_describe_query(p, n));
  engine._ord_free(p);
  return performance.now() - start;
}

console.log(`gazetteer: ${file}`);
console.log(`  ${stored.length} bytes stored, ${plain.length} bytes plain, ${opened.count} rows`);
console.log(`  open: gunzip ${(t1 - t0).toFixed(1)} ms (node zlib; the worker uses DecompressionStream) + copy/deserialize/meta/count ${(t2 - t1).toFixed(1)} ms`);
console.log(`  first query after open (the worker's warm-up): ${search('Hồ Hoàn Kiếm').toFixed(2)} ms\n`);

const prefixes = (t) => {
  const cps = [...t];
  const out = [];
  for (let i = 1; i <= cps.length; i++) {
    const p = cps.slice(0, i).join('');
    if (p.trim() && out.at(-1) !== p) out.push(p);
  }
  return out;
};
const groups = {};
for (const t of ['ngõ 165 Cầu Giấy', 'Hồ Hoàn Kiếm', '34 Hàng Giấy', 'phường Ba Đình']) groups[`prefixes of ${t}`] = prefixes(t);
groups['single letters'] = 'a b c d g h k l m n p q s t v x'.split(' ');
groups['two-letter prefixes'] = 'ho ng ca ph ha tr ba du le ki ch th nh gi qu vi'.split(' ');

const pct = (v, p) => {
  const s = [...v].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(p * s.length) - 1)];
};
const rounds = 15;
const all = [];
const allCpu = [];
const worst = [];
const row = (name, count, times, cpus) =>
  console.log(name.padEnd(36), String(count).padStart(6), '|', [pct(times, 0.5), pct(times, 0.95), Math.max(...times)].map((v) => v.toFixed(3).padStart(8)).join(' '),
    '|', [pct(cpus, 0.5), pct(cpus, 0.95)].map((v) => v.toFixed(3).padStart(8)).join(' '));
console.log('query group (elapsed | process CPU)'.padEnd(36), 'count'.padStart(6), '|', 'p50 ms'.padStart(8), 'p95 ms'.padStart(8), 'max ms'.padStart(8), '|', 'p50 ms'.padStart(8), 'p95 ms'.padStart(8));
for (const [group, queries] of Object.entries(groups)) {
  const times = [];
  const cpus = [];
  for (const q of queries) {
    let w = 0;
    for (let i = 0; i < rounds; i++) {
      const cpu = {};
      const t = search(q, cpu);
      times.push(t);
      all.push(t);
      cpus.push(cpu.ms);
      allCpu.push(cpu.ms);
      w = Math.max(w, t);
    }
    worst.push([w, q]);
  }
  row(group, queries.length, times, cpus);
}
row('all', all.length / rounds, all, allCpu);
worst.sort((a, b) => b[0] - a[0]);
console.log(`slowest queries (worst of ${rounds} runs): ${worst.slice(0, 6).map(([t, q]) => `"${q}" ${t.toFixed(2)} ms`).join(', ')}`);
const keystrokes = Object.values(groups).flat().flatMap((q) => Array.from({ length: rounds }, () => describe(q)));
console.log(`parse line per keystroke (page text core): p50 ${pct(keystrokes, 0.5).toFixed(4)} ms, p95 ${pct(keystrokes, 0.95).toFixed(4)} ms`);
engine._ord_gazetteer_close(handle);
