#!/usr/bin/env bash
# Installs what the build needs, idempotently: Debian packages that are
# missing, the npm dependencies (only when the lock file changed), and pinned
# third-party sources (each script checks its own checksum).
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

mapfile -t wanted < <(grep -vE '^\s*(#|$)' scripts/apt-packages.txt)
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -o DPkg::Lock::Timeout=600
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

if [ ! -f node_modules/.package-lock.json ] || ! cmp -s package-lock.json build/.npm-lock-stamp; then
  npm ci --no-audit --no-fund
  mkdir -p build && cp package-lock.json build/.npm-lock-stamp
fi

for fetch in third_party/*.sh; do
  [ -e "$fetch" ] || continue
  bash "$fetch"
done
