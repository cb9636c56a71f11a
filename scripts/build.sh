#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configure (the options are applied every time) and build one tree.
# EMBERLYN_JOBS=N builds with N jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
jobs=${EMBERLYN_JOBS:-$(nproc 2>/dev/null || echo 4)}
case $jobs in
  ''|*[!0-9]*|0) echo "EMBERLYN_JOBS wants a number of jobs from 1 up, not \"$jobs\"" >&2; exit 2 ;;
esac
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
else
  cmake -S . -B "$dir" "$@" >/dev/null
fi
cmake --build "$dir" --parallel "$jobs"
