#!/usr/bin/env bash
# Fetches the pinned brotli sources (Debian's source package brotli 1.0.9-2, whose
# upstream tarball is brotli 1.0.9) into build/third_party/brotli/, for the Windows
# build of the host core; native builds use Debian's libbrotli-dev. The package is
# fetched with apt from the machine's own Debian sources, as source entries.
# Idempotent: does nothing when the unpacked tree is present and verified.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGE="brotli"
VERSION="1.0.9-2"
ORIG="brotli_1.0.9.orig.tar.gz"
ORIG_SHA256="f9e8d81d0405ba66d181529af42a3354f838c939095ff99930da6aa9cdf6fe46"
DSC_SHA256="8c4c86748ec9770e08b60233d658593650444b04a452dc5b607ed5b5537b683e"
# Two files of the unpacked tree, checked on every run.
DECODE_C_SHA256="3c6209b73b0b41526448d2315d3a104bf58a3e46d3096574158ba93ef10480c8"
ENCODE_C_SHA256="77a0914bf1dbbbd3aa5cb28ff09370e7688782e3a4ca015373a8384ac5595246"

dest="build/third_party/brotli"

verified() {
  [ -f "$dest/c/dec/decode.c" ] && [ -f "$dest/c/enc/encode.c" ] || return 1
  echo "$DECODE_C_SHA256  $dest/c/dec/decode.c
$ENCODE_C_SHA256  $dest/c/enc/encode.c" | sha256sum --check --status
}

if verified; then exit 0; fi

echo "brotli: fetching Debian source package $PACKAGE=$VERSION"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# The machine's Debian sources, as source entries, in a list of their own.
sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || { echo "brotli: $sources not found" >&2; exit 1; }
sed 's/^Types: deb$/Types: deb-src/' "$sources" > "$tmp/src.sources"
mkdir -p "$tmp/lists/partial"
apt_opts=(-o "Dir::Etc::sourcelist=$tmp/src.sources" -o Dir::Etc::sourceparts=/dev/null -o "Dir::State::Lists=$tmp/lists")
apt-get update -qq "${apt_opts[@]}" >/dev/null 2>&1 || { echo "brotli: apt-get update of the source lists failed" >&2; exit 1; }
(cd "$tmp" && apt-get source --download-only -qq "${apt_opts[@]}" "$PACKAGE=$VERSION" >/dev/null 2>&1)
echo "$ORIG_SHA256  $tmp/$ORIG
$DSC_SHA256  $tmp/${PACKAGE}_${VERSION}.dsc" | sha256sum --check --status \
  || { echo "brotli: checksum of $ORIG or its .dsc does not match" >&2; exit 1; }
rm -rf "$dest" && mkdir -p "$dest"
tar -xzf "$tmp/$ORIG" -C "$dest" --strip-components=1 brotli-1.0.9/c brotli-1.0.9/LICENSE
verified || { echo "brotli: checksum of the unpacked sources does not match" >&2; rm -rf "$dest"; exit 1; }
echo "brotli: brotli 1.0.9 sources ready in $dest"
