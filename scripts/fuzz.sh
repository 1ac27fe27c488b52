#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each over its seed corpus.
# Usage: scripts/fuzz.sh [seconds]   0 (default) replays the seeds only;
# more runs each target that long, adding what it finds to a scratch corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --fuzz
seconds=${1:-0}

. scripts/quiet.sh
quiet_stage "fuzz: configure" build/fuzz/logs/configure.log cmake --preset fuzz
quiet_stage "fuzz: build" build/fuzz/logs/build.log \
  cmake --build --preset fuzz -j "${FUZZ_JOBS:-$(nproc)}" --target fuzz_targets

# One target a core, up to FUZZ_JOBS (default: every core) at once; each
# writes its log and exit status, and the results print in name order.
run_target() {
  local name=$1 seeds=fuzz/corpus/$1 work=build/fuzz/corpus/$1 args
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
  local rc=0
  "build/fuzz/fuzz_$name" "${args[@]}" >"build/fuzz/$name.log" 2>&1 || rc=$?
  echo "$rc" >"build/fuzz/$name.status"
}

jobs=${FUZZ_JOBS:-$(nproc)}
names=()
for bin in build/fuzz/fuzz_*; do
  [ -x "$bin" ] && [ -f "$bin" ] && names+=("${bin##*/fuzz_}")
done
for name in "${names[@]}"; do
  rm -f "build/fuzz/$name.status"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$name" &
done
wait

status=0
for name in "${names[@]}"; do
  if [ "$(cat "build/fuzz/$name.status" 2>/dev/null)" = 0 ]; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED (build/fuzz/$name.log)"
    tail -20 "build/fuzz/$name.log"
    status=1
  fi
done
exit $status
