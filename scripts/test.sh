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

# Wall times: each step and stage prints its own, and the run ends with all of them.
summary=()
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
timed() {   # <label> <command...>: runs the command and prints its wall time
  local label=$1 start=$SECONDS; shift
  "$@"
  local took=$((SECONDS - start))
  echo "=== ${label}: $(minutes $took) wall"
  summary+=("$(printf '%-44s %s' "$label" "$(minutes $took)")")
}
stage_start=0
stage_begin() { stage_start=$SECONDS; }
stage_end() {   # <stage>
  local took=$((SECONDS - stage_start))
  echo "=== stage ${1}: $(minutes $took) wall"
  summary+=("$(printf '%-44s %s' "stage ${1}" "$(minutes $took)")")
}

run_suite() {   # <build dir> <label> <target> [cmake args...]
  local dir=$1 label=$2 target=$3; shift 3
  echo "=== ${label}: configure and build (${dir})"
  timed "${label}: configure and build" build_dir "$dir" "$target" "$@"
  echo "=== ${label}: tests"
  # Twice as many tests as cores: most of a test's time is spent waiting on a simulated
  # device or a timer, and one test a core left the cores idle for more than half the time.
  timed "${label}: tests" bash -c 'cd "$1" && ctest --output-on-failure -j "$2" --timeout 300' _ "$dir" $((jobs * 2))
}
build_dir() {   # <build dir> <target> [cmake args...]
  local dir=$1 target=$2; shift 2
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$target"
}

run_start=$SECONDS
if want plain; then
  stage_begin
  echo "=== plain: one-way layers of the library targets"
  timed "plain: layer check" bash scripts/check-layers.sh build-layers
  run_suite build "plain" all -DCMAKE_BUILD_TYPE=RelWithDebInfo
  stage_end plain
fi
if want asan; then
  stage_begin
  # Test discovery runs the binaries outside the tests' own environment: the same options here.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_odr_violation=0:intercept_tls_get_addr=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
  # The sanitizer stages build the test programs (and what they start or load), not the
  # program itself: the plain stage has built everything. They run each test program's cases
  # in one process: starting an instrumented Qt program costs more than most cases, and the
  # plain stage has already run every case in a process of its own.
  run_suite build-asan "address+undefined sanitizers" quor_test_programs -DCMAKE_BUILD_TYPE=Debug \
    -DQUOR_SANITIZE=address -DQUOR_BUILD_BENCH=OFF -DQUOR_TEST_PROCESSES=program
  stage_end asan
fi
if want tsan; then
  stage_begin
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp
  run_suite build-tsan "thread sanitizer" quor_test_programs -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUOR_SANITIZE=thread -DQUOR_BUILD_BENCH=OFF -DQUOR_TEST_PROCESSES=program
  stage_end tsan
fi
if want fuzz && [ -x scripts/fuzz.sh ]; then
  stage_begin
  echo "=== fuzzing"
  scripts/fuzz.sh
  stage_end fuzz
fi
echo "=== wall times on $jobs cores"
printf '%s\n' "${summary[@]}"
printf '%-44s %s\n' "whole run" "$(minutes $((SECONDS - run_start)))"
echo "=== all test stages passed"
