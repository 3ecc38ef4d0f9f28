#!/usr/bin/env bash
# Builds everything: native tools and tests, the host core and its tests for
# Windows, the WebAssembly search core, the
# data (skipped when its inputs did not change), the web edition (dist/) and
# the desktop executable with dist/ compiled in.
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs   # emscripten's own node modules (acorn)

bash scripts/setup.sh

step() { printf '\n== %s\n' "$*"; }

step "native build"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/native

step "host core for Windows (mingw-w64)"
cmake -S host/windows -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DORDAVIA_TEST_SITE_BUNDLE="$PWD/build/native/host/test-site.bundle" >/dev/null
cmake --build build/windows

if [ -f search/wasm/build.sh ]; then
  step "WebAssembly search core"
  bash search/wasm/build.sh
fi

step "data"
mkdir -p build/public
if [ -f tools/build-data.sh ]; then bash tools/build-data.sh; fi
cp -r assets/static/. build/public/
bash assets/make-icons.sh

step "web edition"
npx vite build --logLevel warn

# (grep reads the whole list: one that quits at the first match can make the
# pipe fail, and the executable would silently not be rebuilt.)
if cmake --build build/native --target help | grep '^ordavia:' >/dev/null; then
  step "desktop executable"
  cmake --build build/native --target ordavia
fi
