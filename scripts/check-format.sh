#!/usr/bin/env bash
# Fails when a C++ file the repository tracks differs from .clang-format's style, naming each one.
# Fix them with: git ls-files '*.h' '*.cpp' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
bad=$(git ls-files '*.h' '*.cpp' |
  xargs -P "${EMBERLYN_JOBS:-4}" -I{} sh -c 'clang-format --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' _ {} |
  sort)
if [ -n "$bad" ]; then
  echo "not in the tree's format (.clang-format); run: git ls-files '*.h' '*.cpp' | xargs clang-format -i"
  echo "$bad"
  exit 1
fi
echo "format: every C++ file follows .clang-format"
