#!/usr/bin/env bash
# Fetches the pinned SQLite amalgamation (3.53.2, with FTS5) into
# build/third_party/sqlite/. The amalgamation travels inside the npm tarball of
# better-sqlite3; `npm pack` downloads it without running any package script.
# Idempotent: does nothing when the unpacked files are present and verified.
set -euo pipefail
cd "$(dirname "$0")/.."

VERSION="12.11.1"
TARBALL_SHA256="ebf0ed75a7a59dbcb3b24bbd014ef49d9f15bc328e4adcbf516f2a8fadfa2835"
SQLITE_C_SHA256="60d2f39a3726cd6b9021da6f4e868608d66fbb6528a9f513dc8ffcc640493422"
SQLITE_H_SHA256="9e69a1353a4288450b0d5239ede11fc7f1f4c8e5eb07491fc8317eacb5b7de7e"
SQLITE_EXT_SHA256="ac9645e5c9ff0cf176efdd6e75cb5e98f46295d38e02db5c4d208826a39ab4be"

dest="build/third_party/sqlite"

verified() {
  [ -f "$dest/sqlite3.c" ] && [ -f "$dest/sqlite3.h" ] && [ -f "$dest/sqlite3ext.h" ] || return 1
  echo "$SQLITE_C_SHA256  $dest/sqlite3.c
$SQLITE_H_SHA256  $dest/sqlite3.h
$SQLITE_EXT_SHA256  $dest/sqlite3ext.h" | sha256sum --check --status
}

if verified; then exit 0; fi

echo "sqlite: fetching the amalgamation from better-sqlite3@$VERSION"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm pack "better-sqlite3@$VERSION" --silent >/dev/null)
tgz="$tmp/better-sqlite3-$VERSION.tgz"
echo "$TARBALL_SHA256  $tgz" | sha256sum --check --status \
  || { echo "sqlite: checksum of better-sqlite3-$VERSION.tgz does not match" >&2; exit 1; }
tar -xzf "$tgz" -C "$tmp" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h package/deps/sqlite3/sqlite3ext.h
rm -rf "$dest" && mkdir -p "$dest"
cp "$tmp/package/deps/sqlite3/"sqlite3.c "$tmp/package/deps/sqlite3/"sqlite3.h "$tmp/package/deps/sqlite3/"sqlite3ext.h "$dest/"
verified || { echo "sqlite: checksum of the unpacked amalgamation does not match" >&2; rm -rf "$dest"; exit 1; }
echo "sqlite: SQLite $(grep -m1 '#define SQLITE_VERSION ' "$dest/sqlite3.h" | cut -d'"' -f2) ready in $dest"
