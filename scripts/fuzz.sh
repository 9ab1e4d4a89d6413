#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz: the gauge library, and the workbook
# reader with Qt Core and Gui only) and
# runs each for a bounded time (FUZZ_SECONDS, default 60), starting from the
# committed seed corpus. Fails when a target finds a crash, a leak or a sanitizer
# error. The seed is fixed (FUZZ_SEED, default 1) so a CI run can be repeated.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${FUZZ_SECONDS:-60}
build="$root/build-fuzz"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUOR_BUILD_FUZZ=ON -DQUOR_BUILD_TESTS=OFF -DQUOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-4}" --target fuzz_wendaro_frames fuzz_wendaro_transport fuzz_wendaro_discovery fuzz_xlsx_reader

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in wendaro_frames wendaro_transport wendaro_discovery xlsx_reader; do
  echo "=== fuzz_${target}: ${seconds} s"
  mkdir -p "$work/$target"
  cp "$root/fuzz/corpus/${target#wendaro_}/"* "$work/$target/"
  # malloc_limit: a single allocation above 64 MB counts as a failure (none is ever needed).
  if ! (cd "$work" && "$build/fuzz/fuzz_${target}" "$work/$target" \
        -max_total_time="$seconds" -seed="${FUZZ_SEED:-1}" -malloc_limit_mb=64 -rss_limit_mb=2048 -max_len=20000 \
        -print_final_stats=1 2>&1 | tail -n 25); then
    echo "fuzz_${target}: FAILED (reproducer in $work)"
    status=1
    trap - EXIT
  fi
done
exit $status
