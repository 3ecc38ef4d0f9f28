#!/usr/bin/env bash
# Builds the search core to WebAssembly (Emscripten) into build/wasm/:
#   text-core.{mjs,wasm}      folding and query parsing, for the page
#   search-engine.{mjs,wasm}  the same plus the gazetteer engine and SQLite, for the search worker
# Each output is rebuilt only when a checksum of its inputs and flags changed.
# Needs NODE_PATH=/usr/share/nodejs (Emscripten's own node modules).
set -euo pipefail
cd "$(dirname "$0")/../.."
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

out="build/wasm"
obj="build/wasm-obj"
mkdir -p "$out" "$obj"

# Unicode tables: the native generator when the native build made it, else a fresh one.
gen="build/native/search/ordavia-unicode-gen"
if [ ! -x "$gen" ]; then
  gen="$obj/ordavia-unicode-gen"
  if [ ! -x "$gen" ] || [ search/core/unicode_gen.cpp -nt "$gen" ]; then
    c++ -std=c++20 -O1 -o "$gen" search/core/unicode_gen.cpp
  fi
fi
tables="$obj/unicode_tables.cpp"
"$gen" /usr/share/unicode "$tables.new"
if cmp -s "$tables.new" "$tables"; then rm "$tables.new"; else mv "$tables.new" "$tables"; fi

# Optimisation: the page's small text core for size; the worker's engine for speed.
# Measured with search/wasm/bench.mjs on the real gazetteer: -O2 answers in about two
# thirds of the time of -Os (p50 2.1 vs 3.4 ms, p95 7.5 vs 11.7 ms) for 37 % more gzip
# bytes (561 vs 410 KB); -O3 is no faster at p95 and larger still; -Oz is slowest.
# ORDAVIA_WASM_ENGINE_OPT overrides it, for comparing levels.
TEXT_OPT=-Os
ENGINE_OPT="${ORDAVIA_WASM_ENGINE_OPT:--O2}"
CXXFLAGS=(-std=c++20 -I. -Wall -Wextra -fno-exceptions -DNDEBUG)
# SQLite's options: the list the native build uses too, plus what WebAssembly itself needs.
mapfile -t SQLITE_DEFINES < <(grep '^SQLITE_' search/sqlite_options.txt | sed 's/^/-D/')
SQLITE_DEFINES+=(-DSQLITE_OS_OTHER=1 -DSQLITE_THREADSAFE=0)
SQLITE_FLAGS=(-DNDEBUG "${SQLITE_DEFINES[@]}" -w)
LINKFLAGS=(-sMODULARIZE=1 -sEXPORT_ES6=1 -sENVIRONMENT=web,worker -sFILESYSTEM=0
  -sALLOW_MEMORY_GROWTH=1 -sEXPORTED_RUNTIME_METHODS=[] -sINCOMING_MODULE_JS_API=[wasmBinary,locateFile,instantiateWasm])

TEXT_SOURCES=(basics/utf8.cpp basics/json.cpp search/core/unicode.cpp search/core/fold.cpp search/core/parse.cpp
  search/core/search_result.cpp "$tables" search/wasm/text_api.cpp)
TEXT_EXPORTS="_ord_alloc,_ord_free,_ord_fold,_ord_display_form,_ord_strip_street_prefix,_ord_export_slug,_ord_describe_query"
ENGINE_SOURCES=("${TEXT_SOURCES[@]}" search/core/gazetteer.cpp search/core/rank.cpp search/core/engine.cpp search/core/old_units.cpp search/wasm/engine_api.cpp)
ENGINE_EXPORTS="$TEXT_EXPORTS,_ord_db_alloc,_ord_gazetteer_open,_ord_query,_ord_gazetteer_close"

# Headers the WebAssembly sources may include (test-only headers left out).
headers() { ls basics/*.hpp search/core/*.hpp search/wasm/*.hpp | grep -v -e test_fixture -e verify -e database_file; }

# compile <source> → object path (cached by the checksum of source, headers and flags)
compile() {
  local src="$1"; shift
  local key
  if [[ "$src" == *.c ]]; then
    key=$( { cat "$src"; echo "$*"; } | sha256sum | cut -c1-16)   # C sources include none of ours
  else
    key=$( { cat "$src" $(headers); echo "$*"; } | sha256sum | cut -c1-16)
  fi
  local o="$obj/$(basename "$src" | tr . _)-$key.o"
  if [ ! -f "$o" ]; then
    em++ "$@" -c "$src" -o "$o.tmp" && mv "$o.tmp" "$o"
  fi
  echo "$o"
}

link() {
  local name="$1" exportName="$2" exports="$3" opt="$4"; shift 4
  local objects=("$@")
  local key
  key=$(printf '%s\n' "${objects[@]}" "${LINKFLAGS[*]}" "$opt" "$exports" "$EXTRA_LINK" | sha256sum | cut -c1-16)
  if [ -f "$out/$name.mjs" ] && [ -f "$out/$name.wasm" ] && [ "$(cat "$obj/$name.stamp" 2>/dev/null)" = "$key" ]; then
    echo "wasm: $name up to date"
    return
  fi
  # shellcheck disable=SC2086
  em++ "${LINKFLAGS[@]}" "$opt" $EXTRA_LINK -sEXPORT_NAME="$exportName" -sEXPORTED_FUNCTIONS="$exports" \
    "${objects[@]}" -o "$out/$name.mjs"
  echo "$key" > "$obj/$name.stamp"
  echo "wasm: built $out/$name.mjs ($(stat -c %s "$out/$name.wasm") bytes of wasm)"
}

text_objects=()
for src in "${TEXT_SOURCES[@]}"; do text_objects+=("$(compile "$src" "${CXXFLAGS[@]}" "$TEXT_OPT")"); done
EXTRA_LINK="-sINITIAL_MEMORY=2097152 -sTOTAL_STACK=262144"
link text-core createTextCore "$TEXT_EXPORTS" "$TEXT_OPT" "${text_objects[@]}"

if [ -f search/core/engine.cpp ] && [ -f search/wasm/engine_api.cpp ]; then
  sqlite_dir="build/third_party/sqlite"
  [ -f "$sqlite_dir/sqlite3.c" ] || bash third_party/sqlite.sh
  engine_objects=()
  for src in "${ENGINE_SOURCES[@]}"; do
    engine_objects+=("$(compile "$src" "${CXXFLAGS[@]}" "$ENGINE_OPT" -I"$sqlite_dir" "${SQLITE_DEFINES[@]}")")
  done
  engine_objects+=("$(compile "$sqlite_dir/sqlite3.c" -x c "${SQLITE_FLAGS[@]}" "$ENGINE_OPT")")
  engine_objects+=("$(compile search/wasm/vfs.c -x c "${SQLITE_FLAGS[@]}" "$ENGINE_OPT" -I"$sqlite_dir")")
  EXTRA_LINK="-sINITIAL_MEMORY=33554432"
  link search-engine createSearchEngine "$ENGINE_EXPORTS" "$ENGINE_OPT" "${engine_objects[@]}"
fi

# Objects of earlier input versions.
used=" ${text_objects[*]} ${engine_objects[*]:-} "
for o in "$obj"/*.o; do
  [[ "$used" == *" $o "* ]] || rm -f "$o"
done
