#!/usr/bin/env bash
# Builds the shipped data into build/public from the raw inputs in ../shared/data:
# the reference layers (with the wards before 2025), the gazetteer, the basemap archive (tilemaker with our
# profile, then our PMTiles writer), glyphs, sprites, licence texts and the pack
# manifest. Needs the native tools in build/native/tools.
#
# Skipped when nothing changed: a stamp records the SHA-256 of every input file, the
# tile profile, this script, the tool binaries and the tilemaker version.
#
# Dates: the build moment is SOURCE_DATE_EPOCH when set, otherwise the time of the
# last commit that touched tools/ (so a given commit builds byte-identical data);
# packs.json's builtAt is that moment's date.
set -euo pipefail
cd "$(dirname "$0")/.."

SHARED="${ORDAVIA_SHARED_DATA:-../shared/data}"
BIN="${ORDAVIA_TOOLS_BIN:-build/native/tools}"
OUT="build/public"
WORK="build/data-work"
STAMP="$WORK/stamp"

for tool in gazetteer ordavia-basemap ordavia-refdata ordavia-packs; do
  [ -x "$BIN/$tool" ] || { echo "build-data: $BIN/$tool is missing (build the native tools first)" >&2; exit 1; }
done
[ -d "$SHARED" ] || { echo "build-data: no source data at $SHARED" >&2; exit 1; }
command -v tilemaker >/dev/null || { echo "build-data: tilemaker is not installed" >&2; exit 1; }

outputs=(
  "$OUT/data/packs.json" "$OUT/data/gazetteer-hanoi.dbz" "$OUT/packs/hanoi-basemap.pmtiles"
  "$OUT/data/ref/wards.geojson" "$OUT/data/ref/metro.geojson" "$OUT/data/ref/ring-roads.geojson"
  "$OUT/data/ref/red-river.geojson" "$OUT/data/ref/landmarks.geojson" "$OUT/data/ref/old-units.geojson"
  "$OUT/licenses/NOTICE.txt"
)

inputs_hash() {
  {
    (cd "$SHARED" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
    sha256sum tools/build-data.sh tools/inputs.tsv tools/basemap/process.lua tools/basemap/config.json tools/licenses/*
    for tool in gazetteer ordavia-basemap ordavia-refdata ordavia-packs; do sha256sum "$BIN/$tool"; done
    tilemaker --help 2>&1 | head -1
    echo "${SOURCE_DATE_EPOCH:-}"
  } | sha256sum | cut -c1-64
}

hash="$(inputs_hash)"
all_there=1
for f in "${outputs[@]}"; do [ -f "$f" ] || all_there=0; done
if [ "$all_there" = 1 ] && [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$hash" ]; then
  echo "data: inputs unchanged, reusing build/public"
  exit 0
fi

start=$(date +%s)
rm -f "$STAMP"
mkdir -p "$WORK" "$OUT/data/ref" "$OUT/packs" "$OUT/fonts" "$OUT/sprites" "$OUT/licenses"

epoch="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct -- tools 2>/dev/null || true)}"
[ -n "$epoch" ] || epoch="$(date +%s)"
built_at="$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%S.000Z)"
built_day="${built_at:0:10}"
# Newest data date of the road extracts (their Overpass answers, the column
# timestamp_osm_base of each SOURCES table), besides the inputs' own.
osm_ts="$(for t in "$SHARED"/osm/*_SOURCES.tsv; do
  awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "timestamp_osm_base") c = i; next }
               c && $c ~ /^[0-9][0-9][0-9][0-9]-/ { print $c }' "$t"; done 2>/dev/null | sort | tail -1 || true)"

# The declared inputs (tools/inputs.tsv): one array of paths per role (ROLE), and the
# same with each path's data date as "path@YYYY-MM-DD" where the table gives one
# (ROLE_AT, for the tools that compare dates); OSM inputs always carry theirs.
declare -A ROLE=() ROLE_AT=()
OSM_INPUTS=()
while IFS=$'\t' read -r role path date; do
  case "$role" in ''|'#'*) continue ;; esac
  [ -f "$SHARED/$path" ] || { echo "build-data: declared input $path is missing in $SHARED" >&2; exit 1; }
  if [ "$role" = osm ]; then
    if [ -n "$date" ] && [ "$date" != "-" ]; then OSM_INPUTS+=(--osm "$SHARED/$path@$date"); else OSM_INPUTS+=(--osm "$SHARED/$path"); fi
  else
    ROLE[$role]="${ROLE[$role]:-}${ROLE[$role]:+$'\n'}$SHARED/$path"
    dated="$SHARED/$path"
    [ -n "$date" ] && [ "$date" != "-" ] && dated="$dated@$date"
    ROLE_AT[$role]="${ROLE_AT[$role]:-}${ROLE_AT[$role]:+$'\n'}$dated"
  fi
done < tools/inputs.tsv
# Every value of a role as repeated options: role_args OPTION ROLE.
role_args() { local line; while IFS= read -r line; do [ -n "$line" ] && printf '%s\0%s\0' "$1" "$line"; done <<< "${ROLE[$2]:-}"; }
role_args_dated() { local line; while IFS= read -r line; do [ -n "$line" ] && printf '%s\0%s\0' "$1" "$line"; done <<< "${ROLE_AT[$2]:-}"; }
one_of() { local v="${ROLE[$1]:-}"; [ -n "$v" ] && [ "${v%%$'\n'*}" = "$v" ] || { echo "build-data: role $1 needs exactly one input" >&2; exit 1; }; printf '%s' "$v"; }
WARDS="$(one_of wards)"
mapfile -d '' RIVER_LINES < <(role_args --river-lines river-lines)
mapfile -d '' RAIL_LINES < <(role_args --rail-lines rail-lines)
mapfile -d '' LAKES < <(role_args_dated --lakes lakes)
# The vector-tile layers the basemap draws (house numbers and points of interest are
# the gazetteer's).
TILES=()
for role in roads rail buildings landuse waterways places water; do
  mapfile -d '' args < <(role_args_dated "--tile-$role" "tiles-$role")
  TILES+=("${args[@]}")
done
mapfile -d '' RIVER_AREA < <(role_args_dated --river-area river-area)
# The gazetteer's inputs without OSM ids: each role as its own option.
GAZETTEER_LOOSE=()
for role in tiles-roads tiles-rail tiles-pois tiles-places tiles-water tiles-housenumbers geonames; do
  if [ -n "${ROLE[$role]:-}" ]; then GAZETTEER_LOOSE+=("--$role" "$(one_of "$role")"); fi
done

echo "data: glyphs and sprites"
for stack in "Noto Sans Italic" "Noto Sans Medium" "Noto Sans Regular"; do
  install -d "$OUT/fonts/$stack"
  install -m 0644 "$SHARED/glyphs/$stack/"*.pbf "$OUT/fonts/$stack/"
done
install -m 0644 "$SHARED/sprites/"*.json "$SHARED/sprites/"*.png "$OUT/sprites/"

echo "data: reference layers"
mapfile -d '' REF_TILES < <(role_args --tile-waterways tiles-waterways; role_args --tile-rail tiles-rail)
"$BIN/ordavia-refdata" --out-dir "$OUT/data/ref" \
  --wards "$(one_of wards-layer)" \
  "${RIVER_LINES[@]}" "${RAIL_LINES[@]}" "${REF_TILES[@]}" \
  --old-units "$(one_of old-units)" \
  "${OSM_INPUTS[@]}"

echo "data: gazetteer"
"$BIN/gazetteer" build --out "$OUT/data/gazetteer-hanoi.dbz" --work-dir "$WORK" \
  --wards "$WARDS" --wards-layer "$(one_of wards-layer)" \
  --ward-merges "$(one_of ward-merges)" --ward-list "$(one_of ward-list)" --old-tree "$(one_of old-tree)" \
  --built-at "$built_at" --osm-timestamp "$osm_ts" \
  "${OSM_INPUTS[@]}" \
  "${GAZETTEER_LOOSE[@]}"

echo "data: basemap"
"$BIN/ordavia-basemap" prepare --out "$WORK/basemap.osm.pbf" \
  "${OSM_INPUTS[@]}" \
  --land "$(one_of land)" \
  --water-areas "$(one_of water-areas)" \
  "${RIVER_LINES[@]}" \
  "${RAIL_LINES[@]}" \
  "${LAKES[@]}" \
  "${RIVER_AREA[@]}" \
  "${TILES[@]}" \
  --wards "$WARDS"
# One thread: tilemaker's output then varies least from run to run. What still varies
# (the order of the features inside a layer) the pack step takes out: it writes every
# tile in canonical order, so the archive is byte-identical for the same inputs.
# Two tile runs: zooms 0-13 over the whole input, then zooms 14-15 over the city box
# (with a tile's width of margin, so edge tiles are complete); the packer then keeps
# the tiles that meet the city box.
sed 's/"minzoom": 0, "maxzoom": 15,/"minzoom": 0, "maxzoom": 13,/' tools/basemap/config.json > "$WORK/config-low.json"
sed 's/"minzoom": 0, "maxzoom": 15,/"minzoom": 14, "maxzoom": 15,/' tools/basemap/config.json > "$WORK/config-high.json"
rm -f "$WORK/basemap.mbtiles"
tilemaker --input "$WORK/basemap.osm.pbf" --output "$WORK/basemap.mbtiles" --config "$WORK/config-low.json" \
  --process tools/basemap/process.lua --threads 1 --compact >"$WORK/tilemaker-low.log" 2>&1 \
  || { tail -20 "$WORK/tilemaker-low.log" >&2; exit 1; }
tilemaker --input "$WORK/basemap.osm.pbf" --output "$WORK/basemap.mbtiles" --config "$WORK/config-high.json" \
  --process tools/basemap/process.lua --threads 1 --compact --merge --bbox 105.27,20.55,106.03,21.40 >"$WORK/tilemaker-high.log" 2>&1 \
  || { tail -20 "$WORK/tilemaker-high.log" >&2; exit 1; }
# The archive records the digest of its data inputs and profile (not of the tool
# binaries, so that the same inputs give the same archive on any machine).
data_hash="$( { (cd "$SHARED" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
  sha256sum tools/basemap/process.lua tools/basemap/config.json; } | sha256sum | cut -c1-64)"
build_json="{\"builtAt\":\"$built_at\",\"generator\":\"ordavia-basemap pack, tiles by $(tilemaker --help 2>&1 | head -1) with tools/basemap/process.lua\",\"inputsSha256\":\"$data_hash\",\"sources\":[\"OpenStreetMap (roads of urban Hà Nội 2023-2026; Cát Linh, Văn Miếu and Xuân Thủy areas; POIs 2018-2026; railway; bus stops; Hồ Tây)\",\"OpenStreetMap via the OpenMapTiles vector tiles of 2021-08 (the whole city: roads, railways and metro line 3, buildings, house numbers, points of interest, places, land use, waterways and water areas with the Red River; © OpenMapTiles)\",\"GeoNames (villages, lakes, hills, temples)\",\"Natural Earth 1:10m land and rivers (the Red River centre line only where OSM has none)\",\"GSHHG 2.3.7 (river lines; the Red River surface only where OSM maps no water)\",\"OpenStreetMap boundaries of the 2025 wards (labels)\"]}"
"$BIN/ordavia-basemap" pack --mbtiles "$WORK/basemap.mbtiles" --out "$OUT/packs/hanoi-basemap.pmtiles" \
  --build-json "$build_json" \
  --attribution "© OpenStreetMap contributors; © OpenMapTiles; Natural Earth; GSHHG (LGPL-3.0)" \
  --description "Hà Nội offline basemap built by Ordavia's tools: the whole city to zoom 15"

echo "data: licences"
install -m 0644 tools/licenses/NOTICE.txt "$OUT/licenses/NOTICE.txt"
install -m 0644 "$SHARED/water/GSHHG-copyright.txt" "$OUT/licenses/GSHHG-copyright.txt"
install -m 0644 "$SHARED/glyphs/OFL.txt" "$OUT/licenses/OFL.txt"
install -m 0644 "$SHARED/lowzoom/world-atlas-LICENSE.txt" "$OUT/licenses/world-atlas-LICENSE.txt"
install -m 0644 "$SHARED/admin/LICENSE-dvhcvn-20250701-MIT.txt" "$OUT/licenses/dvhcvn-MIT.txt"

echo "data: pack manifest"
"$BIN/ordavia-packs" --public "$OUT" --generated-at "$built_at" --built-at "$built_day"

echo "$hash" > "$STAMP"
echo "data: built in $(( $(date +%s) - start )) s"
