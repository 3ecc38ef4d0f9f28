#!/usr/bin/env bash
# Builds the shipped data into build/public from the raw inputs in ../shared/data:
# the five reference layers, the gazetteer, the basemap archive (tilemaker with our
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
  "$OUT/data/ref/red-river.geojson" "$OUT/data/ref/landmarks.geojson" "$OUT/licenses/NOTICE.txt"
)

inputs_hash() {
  {
    (cd "$SHARED" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
    sha256sum tools/build-data.sh tools/basemap/process.lua tools/basemap/config.json tools/licenses/*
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
# Newest data date of the road extract (its Overpass answers), besides the inputs' own.
osm_ts="$(awk -F'\t' 'NR > 1 && $4 ~ /^[0-9][0-9][0-9][0-9]-/ { print $4 }' "$SHARED/osm/hanoi_roads_partial_SOURCES.tsv" 2>/dev/null | sort | tail -1 || true)"

OSM_INPUTS=(
  --osm "$SHARED/osm/hanoi_roads_partial_2023-2025.osm.pbf"
  --osm "$SHARED/osm/van_mieu_area_full_2023.osm"
  --osm "$SHARED/poi/oldquarter_restaurants_cafes_2024-09.overpass.json"
  --osm "$SHARED/poi/hanoi_hospitals_2024-09.overpass.json"
  --osm "$SHARED/poi/hanoi_health_facilities_osm.geojson"
)

echo "data: glyphs and sprites"
for stack in "Noto Sans Italic" "Noto Sans Medium" "Noto Sans Regular"; do
  install -d "$OUT/fonts/$stack"
  install -m 0644 "$SHARED/glyphs/$stack/"*.pbf "$OUT/fonts/$stack/"
done
install -m 0644 "$SHARED/sprites/"*.json "$SHARED/sprites/"*.png "$OUT/sprites/"

echo "data: reference layers"
"$BIN/ordavia-refdata" --out-dir "$OUT/data/ref" \
  --wards "$SHARED/admin/hanoi_wards_2025_126.geojson" \
  --rivers "$SHARED/water/ne10m_rivers_hong_da.geojson" \
  --metro "$SHARED/transit/metro_2a_track_osm.geojson" \
  "${OSM_INPUTS[@]}"

echo "data: gazetteer"
"$BIN/gazetteer" build --out "$OUT/data/gazetteer-hanoi.dbz" --work-dir "$WORK" \
  --wards "$SHARED/admin/hanoi_wards_2025_126.geojson" \
  --ward-merges "$SHARED/admin/hanoi_ward_merges_2025.json" \
  --built-at "$built_at" --osm-timestamp "$osm_ts" \
  "${OSM_INPUTS[@]}"

echo "data: basemap"
"$BIN/ordavia-basemap" prepare --out "$WORK/basemap.osm.pbf" \
  "${OSM_INPUTS[@]}" \
  --land "$SHARED/lowzoom/ne10m_land_vn_region.geojson" \
  --water-areas "$SHARED/water/red_river_area_gshhg.geojson" \
  --river-lines "$SHARED/water/ne10m_rivers_hong_da.geojson" \
  --river-lines "$SHARED/water/rivers_gshhg_f_hanoi_region.geojson" \
  --rail-lines "$SHARED/transit/metro_2a_track_osm.geojson" \
  --wards "$SHARED/admin/hanoi_wards_2025_126.geojson"
# One thread: tilemaker's output is byte-identical from run to run only then.
# Two tile runs: zooms 0-13 over the whole input, then zooms 14-15 only around the
# inner band (a tile's width of margin, so edge tiles are complete); the packer then
# keeps each zoom's band.
sed 's/"minzoom": 0, "maxzoom": 15,/"minzoom": 0, "maxzoom": 13,/' tools/basemap/config.json > "$WORK/config-low.json"
sed 's/"minzoom": 0, "maxzoom": 15,/"minzoom": 14, "maxzoom": 15,/' tools/basemap/config.json > "$WORK/config-high.json"
rm -f "$WORK/basemap.mbtiles"
tilemaker --input "$WORK/basemap.osm.pbf" --output "$WORK/basemap.mbtiles" --config "$WORK/config-low.json" \
  --process tools/basemap/process.lua --threads 1 >"$WORK/tilemaker-low.log" 2>&1 \
  || { tail -20 "$WORK/tilemaker-low.log" >&2; exit 1; }
tilemaker --input "$WORK/basemap.osm.pbf" --output "$WORK/basemap.mbtiles" --config "$WORK/config-high.json" \
  --process tools/basemap/process.lua --threads 1 --merge --bbox 105.675,20.905,106.005,21.155 >"$WORK/tilemaker-high.log" 2>&1 \
  || { tail -20 "$WORK/tilemaker-high.log" >&2; exit 1; }
# The archive records the digest of its data inputs and profile (not of the tool
# binaries, so that the same inputs give the same archive on any machine).
data_hash="$( { (cd "$SHARED" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
  sha256sum tools/basemap/process.lua tools/basemap/config.json; } | sha256sum | cut -c1-64)"
build_json="{\"builtAt\":\"$built_at\",\"generator\":\"ordavia-basemap pack, tiles by $(tilemaker --help 2>&1 | head -1) with tools/basemap/process.lua\",\"inputsSha256\":\"$data_hash\",\"sources\":[\"OpenStreetMap (roads of urban Hà Nội 2023-2025; Văn Miếu area 2023; POIs 2024-09)\",\"Natural Earth 1:10m land and rivers\",\"GSHHG 2.3.7 (Red River surface and river lines)\",\"ward polygons of the 2025 reorganisation (labels)\"]}"
"$BIN/ordavia-basemap" pack --mbtiles "$WORK/basemap.mbtiles" --out "$OUT/packs/hanoi-basemap.pmtiles" \
  --build-json "$build_json" \
  --attribution "© OpenStreetMap contributors; Natural Earth; GSHHG (LGPL-3.0)" \
  --description "Hà Nội offline basemap built by Ordavia's tools: whole city to zoom 13, inner area zoom 14, centre zoom 15"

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
