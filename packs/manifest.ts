// The pack manifest "data/packs.json": its types and a parser that checks the
// shape before anything relies on it.

export interface PackFile {
  /** Address relative to the application root, no leading "/". */
  path: string;
  bytes: number;
  /** 64 lower-case hex digits; absent or empty means "not compared". */
  sha256?: string;
}

export interface Pack {
  id: string;
  title: string;
  description: string;
  /** 8 lower-case hex digits. */
  version: string;
  /** YYYY-MM-DD. */
  builtAt: string;
  license: string;
  files: PackFile[];
}

export interface PackManifest {
  /** ISO 8601 UTC timestamp with milliseconds. */
  generatedAt: string;
  packs: Pack[];
}

function fail(what: string): never {
  throw new Error(`packs.json: ${what}`);
}

/**
 * A file path must stay inside the application root: relative, no "." or ".."
 * segments, no backslash, query, fragment or scheme. Pack files become request
 * addresses and cache keys, so anything else is refused.
 */
export function isSafePackPath(path: string): boolean {
  if (!path || path.startsWith('/') || /[\\?#:\u0000-\u001f]/.test(path)) return false;
  return path.split('/').every((seg) => seg !== '' && seg !== '.' && seg !== '..');
}

const str = (v: unknown): v is string => typeof v === 'string';

/** The manifest from parsed JSON; throws on a shape the application cannot use. */
export function parsePackManifest(json: unknown): PackManifest {
  if (!json || typeof json !== 'object') fail('không phải đối tượng');
  const m = json as Record<string, unknown>;
  if (!Array.isArray(m.packs)) fail('thiếu danh sách packs');
  const ids = new Set<string>();
  const packs = m.packs.map((p: unknown, i): Pack => {
    if (!p || typeof p !== 'object') fail(`gói ${i} không hợp lệ`);
    const r = p as Record<string, unknown>;
    if (!str(r.id) || !r.id) fail(`gói ${i} thiếu id`);
    if (ids.has(r.id)) fail(`trùng id ${r.id}`);
    ids.add(r.id);
    if (!str(r.version)) fail(`gói ${r.id} thiếu version`);
    if (!Array.isArray(r.files)) fail(`gói ${r.id} thiếu files`);
    const files = r.files.map((f: unknown): PackFile => {
      const o = (f ?? {}) as Record<string, unknown>;
      if (!str(o.path) || !isSafePackPath(o.path)) fail(`gói ${r.id}: đường dẫn không hợp lệ`);
      if (typeof o.bytes !== 'number' || !Number.isFinite(o.bytes) || o.bytes < 0) fail(`gói ${r.id}: ${o.path} thiếu bytes`);
      if (o.sha256 !== undefined && o.sha256 !== null && !str(o.sha256)) fail(`gói ${r.id}: ${o.path} sha256 không hợp lệ`);
      const file: PackFile = { path: o.path, bytes: o.bytes };
      if (str(o.sha256) && o.sha256) file.sha256 = o.sha256.toLowerCase();
      return file;
    });
    return {
      id: r.id,
      title: str(r.title) ? r.title : r.id,
      description: str(r.description) ? r.description : '',
      version: r.version,
      builtAt: str(r.builtAt) ? r.builtAt : '',
      license: str(r.license) ? r.license : '',
      files,
    };
  });
  return { generatedAt: str(m.generatedAt) ? m.generatedAt : '', packs };
}
