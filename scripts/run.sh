#!/usr/bin/env bash
# The main job: install what is missing, build, run the headless player against the demo content.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DEMBERLYN_TESTS=OFF -DEMBERLYN_BENCH=OFF
exec build/tools/emberlyn run "$@"
