#!/usr/bin/env bash
# Builds everything and starts the desktop application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/native/host/ordavia
