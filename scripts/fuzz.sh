#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz: the gauge library, and the workbook
# reader with Qt Core and Gui only) and
# runs each for a bounded time (FUZZ_SECONDS, default 60), starting from the
# committed seed corpus, as many at a time as there are cores (FUZZ_PARALLEL). Fails when a
# target finds a crash, a leak or a sanitizer error. The seed is fixed (FUZZ_SEED, default 1)
# so a CI run can be repeated.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${FUZZ_SECONDS:-60}
parallel=${FUZZ_PARALLEL:-$(nproc)}
build="$root/build-fuzz"
targets=(wendaro_frames wendaro_transport wendaro_discovery xlsx_reader)

start=$SECONDS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUOR_BUILD_FUZZ=ON -DQUOR_BUILD_TESTS=OFF -DQUOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"
echo "=== fuzz build: $((SECONDS - start)) s wall"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_target() {   # <target>: one bounded run; its output in $work/<target>.log, status in .rc
  local target=$1 rc=0
  mkdir -p "$work/$target"
  cp "$root/fuzz/corpus/${target#wendaro_}/"* "$work/$target/"
  # malloc_limit: a single allocation above 64 MB counts as a failure (none is ever needed).
  (cd "$work" && "$build/fuzz/fuzz_${target}" "$work/$target" \
     -max_total_time="$seconds" -seed="${FUZZ_SEED:-1}" -malloc_limit_mb=64 -rss_limit_mb=2048 -max_len=20000 \
     -print_final_stats=1 -artifact_prefix="$work/${target}-") >"$work/$target.log" 2>&1 || rc=$?
  echo "$rc" >"$work/$target.rc"
}

start=$SECONDS
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n || true
  done
  run_target "$target" &
done
wait
status=0
for target in "${targets[@]}"; do
  echo "=== fuzz_${target}: ${seconds} s"
  tail -n 25 "$work/$target.log"
  if [ "$(cat "$work/$target.rc" 2>/dev/null || echo 1)" -ne 0 ]; then
    echo "fuzz_${target}: FAILED (reproducer in $work)"
    status=1
    trap - EXIT
  fi
done
echo "=== fuzz runs: $((SECONDS - start)) s wall, ${parallel} at a time"
exit $status
