// Types of the Emscripten ES-module glue that search/wasm/build.sh writes to
// build/wasm/ (imported through the '@wasm' alias).
interface OrdaviaWasmModuleOptions {
  wasmBinary?: ArrayBuffer | Uint8Array;
  locateFile?: (path: string, scriptDirectory: string) => string;
  instantiateWasm?: (imports: WebAssembly.Imports, done: (instance: WebAssembly.Instance) => void) => object;
}

declare module '@wasm/text-core.mjs' {
  const createTextCore: (options?: OrdaviaWasmModuleOptions) => Promise<Record<string, unknown>>;
  export default createTextCore;
}

declare module '@wasm/search-engine.mjs' {
  const createSearchEngine: (options?: OrdaviaWasmModuleOptions) => Promise<Record<string, unknown>>;
  export default createSearchEngine;
}
