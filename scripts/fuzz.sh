#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each over its seed corpus.
# Usage: scripts/fuzz.sh [seconds]   0 (default) replays the seeds only;
# more runs each target that long, adding what it finds to a scratch corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --fuzz
seconds=${1:-0}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_JOBS:-$(nproc)}"

status=0
for bin in build/fuzz/fuzz_*; do
  name=${bin##*/fuzz_}
  seeds=fuzz/corpus/$name
  work=build/fuzz/corpus/$name
  mkdir -p "$work"
  if [ "$seconds" -gt 0 ]; then
    args=(-max_total_time="$seconds" "$work" "$seeds")
  else
    args=(-runs=0 "$seeds")
  fi
  # A dictionary of the format's words, when the target has one.
  if [ -f "fuzz/$name.dict" ]; then
    args=(-dict="fuzz/$name.dict" "${args[@]}")
  fi
  if "$bin" "${args[@]}" > "build/fuzz/$name.log" 2>&1; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED (build/fuzz/$name.log)"
    tail -20 "build/fuzz/$name.log"
    status=1
  fi
done
exit $status
