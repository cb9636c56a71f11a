#!/usr/bin/env bash
# The tests: install what is missing, build, run CTest in three trees:
#   build/       the normal build, then every test executable once more with its tests shuffled
#   build-asan/  the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   build-tsan/  the thread-heavy tests (app, engine, net, platform, resources, update) under ThreadSanitizer
#   build-fuzz/  clang + libFuzzer, a short smoke run of every fuzz target over its seed corpus
# Every tree builds with warnings as errors (EMBERLYN_WERROR). EMBERLYN_JOBS=N builds and runs the
# tests with N jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The tree keeps one format (.clang-format); a file that drifted is named here, before any build.
bash scripts/check-format.sh
jobs=${EMBERLYN_JOBS:-$(nproc 2>/dev/null || echo 4)}
case $jobs in
  ''|*[!0-9]*|0) echo "EMBERLYN_JOBS wants a number of jobs from 1 up, not \"$jobs\"" >&2; exit 2 ;;
esac
export EMBERLYN_JOBS=$jobs

bash scripts/build.sh build -DEMBERLYN_TESTS=ON -DEMBERLYN_BENCH=ON -DEMBERLYN_WERROR=ON
# A few loopback tests hang on timing under a fully loaded machine: a failure gets one more run, and
# the log keeps the failed one. The thread sanitizer's run below gets no second chance.
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 300 --repeat until-pass:2)
# CTest runs every test in a process of its own; each executable runs once more as a whole, its
# tests shuffled with a fixed seed, so a test that leans on what another left behind fails here.
# Like above, a failed executable gets one more run; its log stays beside it.
find build/tests -mindepth 2 -maxdepth 2 -name '*_tests' -type f -executable | sort |
  xargs -P "$jobs" -I{} sh -c 'for try in 1 2; do
      timeout 600 "$1" --gtest_shuffle --gtest_random_seed=1 --gtest_brief=1 >"$1.shuffled.log" 2>&1 && exit 0
    done
    echo "shuffled run failed: $1 (log: $1.shuffled.log)"; tail -n 40 "$1.shuffled.log"; exit 1' _ {}

bash scripts/build.sh build-asan -DEMBERLYN_SANITIZE=ON -DEMBERLYN_TESTS=ON -DEMBERLYN_BENCH=OFF -DEMBERLYN_WERROR=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --parallel "$jobs" --timeout 300 --repeat until-pass:2)

# Only the executables whose code runs threads: the other folders are main-thread only.
tsan_targets="app_tests engine_tests net_tests platform_tests resources_tests update_tests"
if [ ! -f build-tsan/CMakeCache.txt ]; then
  cmake -S . -B build-tsan -G Ninja -DEMBERLYN_TSAN=ON -DEMBERLYN_TESTS=ON -DEMBERLYN_BENCH=OFF -DEMBERLYN_WERROR=ON >/dev/null
else
  cmake -S . -B build-tsan -DEMBERLYN_TSAN=ON -DEMBERLYN_TESTS=ON -DEMBERLYN_BENCH=OFF -DEMBERLYN_WERROR=ON >/dev/null
fi
# shellcheck disable=SC2086
cmake --build build-tsan --parallel "$jobs" --target $tsan_targets
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0" \
  ctest --output-on-failure --parallel "$jobs" --timeout 300 -L '^(app|engine|net|platform|resources|update)$')

if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DEMBERLYN_FUZZ=ON -DEMBERLYN_TESTS=OFF \
    -DEMBERLYN_BENCH=OFF -DEMBERLYN_WERROR=ON >/dev/null
else
  cmake -S . -B build-fuzz -DEMBERLYN_WERROR=ON >/dev/null
fi
cmake --build build-fuzz --parallel "$jobs" --target fuzz_all
(cd build-fuzz && ctest --output-on-failure --parallel "$jobs" -L fuzz)
