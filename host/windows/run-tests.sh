#!/usr/bin/env bash
# Runs the Windows build of the host core's tests under wine64, without a display,
# in a wine prefix of its own in a temporary folder (removed afterwards).
#
#   bash host/windows/run-tests.sh <Windows build dir>
#
# Prints GoogleTest's output and, last, "<passed> passed, <failed> failed".
# Exit status 0 only if every test passed.
set -uo pipefail
build="$(cd "${1:?usage: run-tests.sh <Windows build dir>}" && pwd)"
exe="$build/host_core_tests.exe"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || true)"
if [ -z "$wine" ] || [ ! -f "$exe" ]; then
  echo "cannot run: ${wine:-wine64 not installed}, $exe"
  echo "0 passed, 1 failed"
  exit 1
fi

prefix="$(mktemp -d /tmp/ordavia-wine-XXXXXX)"
report="$prefix/report.xml"
cleanup() {
  # Ends only this prefix's wine server, then removes the prefix.
  WINEPREFIX="$prefix" "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
"$wine" "$exe" --gtest_output="xml:Z:$report" --gtest_color=no
status=$?

if [ -f "$report" ]; then
  total=$(grep -m1 -oE '<testsuites tests="[0-9]+"' "$report" | grep -oE '[0-9]+')
  failed=$(grep -m1 -oE '<testsuites tests="[0-9]+" failures="[0-9]+"' "$report" | grep -oE '[0-9]+"$' | tr -d '"')
  errors=$(grep -m1 -oE '<testsuites [^>]*errors="[0-9]+"' "$report" | grep -oE 'errors="[0-9]+"' | grep -oE '[0-9]+')
  failed=$((failed + errors))
  echo "$((total - failed)) passed, $failed failed"
else
  echo "0 passed, 1 failed"
  status=1
fi
exit $status
