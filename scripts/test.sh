#!/usr/bin/env bash
# Builds everything, then runs every test: native unit tests, short fuzzing
# runs and host tests (ctest; host tests start their own Xvfb), the host core's
# tests as Windows executables under wine64, type checks,
# TypeScript unit tests and browser tests in Debian's Chromium.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh || { echo "build failed"; echo "0 passed, 1 failed"; exit 1; }

passed=0; failed=0; status=0
count() { passed=$((passed + $1)); failed=$((failed + $2)); }

# The desktop executable with a test driver in its page (built, like the shipped
# one, once the web edition exists).
printf '\n== driven desktop executable\n'
cmake --build build/native --target ordavia_app_driven || { count 0 1; status=1; }

printf '\n== native tests (ctest)\n'
ctest --test-dir build/native --output-on-failure -j2 --timeout 600 | tee build/ctest.log
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
total=$(grep -oE 'tests failed out of [0-9]+' build/ctest.log | grep -oE '[0-9]+$' || echo 0)
bad=$(grep -oE '[0-9]+ tests failed out of' build/ctest.log | grep -oE '^[0-9]+' || echo 0)
count $((total - bad)) "$bad"

printf '\n== host core tests as Windows executables (wine64)\n'
bash host/windows/run-tests.sh build/windows | tee build/wine-tests.log
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
count $(tail -1 build/wine-tests.log | grep -oE '^[0-9]+ passed, [0-9]+ failed$' | grep -oE '[0-9]+' | tr '\n' ' ' || echo "0 1")

printf '\n== type check\n'
if npx tsc --noEmit -p .; then count 1 0; else count 0 1; status=1; fi

vitest_counts() {
  node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests, r.numFailedTests)' "$1" 2>/dev/null || echo "0 1"
}

printf '\n== unit tests (vitest)\n'
npx vitest run --config vitest.config.ts --reporter=default --reporter=json --outputFile=build/vitest-unit.json || status=1
count $(vitest_counts "$PWD/build/vitest-unit.json")

printf '\n== browser tests (Chromium)\n'
npx vitest run --config vitest.e2e.config.ts --reporter=default --reporter=json --outputFile=build/vitest-e2e.json || status=1
count $(vitest_counts "$PWD/build/vitest-e2e.json")

printf '\n%d passed, %d failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ] || status=1
exit $status
