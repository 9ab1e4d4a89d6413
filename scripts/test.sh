#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test:
#   1. the check of the library layers (scripts/check-layers.sh), a normal build and its tests,
#   2. the same with AddressSanitizer and UndefinedBehaviorSanitizer,
#   3. the gauge library, the device interfaces with their workers and the engine with
#      ThreadSanitizer (Qt's hand-overs between threads made visible by tests/support/
#      qtHandOverSanitizer.cpp and foundation/tnThreadSanitizer.h; tests/tsan.supp names
#      Qt functions only),
#   4. the libFuzzer targets, each for a bounded time.
# Usage: scripts/test.sh [all|plain|asan|tsan|fuzz]...   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(all)
want() { local s; for s in "${stages[@]}"; do [ "$s" = all ] || [ "$s" = "$1" ] && return 0; done; return 1; }

bash scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen LC_ALL=C

run_suite() {   # <build dir> <label> [cmake args...]
  local dir=$1 label=$2; shift 2
  echo "=== ${label}: configure and build (${dir})"
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "=== ${label}: tests"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

if want plain; then
  echo "=== plain: one-way layers of the library targets"
  bash scripts/check-layers.sh build-layers
  run_suite build "plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if want asan; then
  # Test discovery runs the binaries outside the tests' own environment: the same options here.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_odr_violation=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
  run_suite build-asan "address+undefined sanitizers" -DCMAKE_BUILD_TYPE=Debug \
    -DQUOR_SANITIZE=address -DQUOR_BUILD_BENCH=OFF
fi
if want tsan; then
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp
  run_suite build-tsan "thread sanitizer" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUOR_SANITIZE=thread -DQUOR_BUILD_BENCH=OFF
fi
if want fuzz && [ -x scripts/fuzz.sh ]; then
  echo "=== fuzzing"
  scripts/fuzz.sh
fi
echo "=== all test stages passed"
