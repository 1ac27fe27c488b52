#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# Usage: scripts/test.sh [preset ...]   (default: "default")
# Each stage prints one line; its output is kept in build/<preset>/logs/ and
# shown when it fails (for the tests: the failed tests' output and the
# summary).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
. scripts/quiet.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default)
jobs=$(nproc)

for preset in "${presets[@]}"; do
  logs=build/$preset/logs
  quiet_stage "$preset: configure" "$logs/configure.log" cmake --preset "$preset"
  quiet_stage "$preset: build" "$logs/build.log" cmake --build --preset "$preset" -j "$jobs"
  quiet_stage "$preset: tests" "$logs/tests.log" ctest --preset "$preset" -j "$jobs"
  # How many tests passed and how long they took.
  grep -E 'tests passed|Total Test time' "$logs/tests.log" | sed 's/^/   /'
done
