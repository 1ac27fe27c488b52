# Sourced by the scripts: runs a stage with its output kept in a log file and
# prints one line for it; the output is shown only when the stage fails.

# quiet_stage <label> <log file> <command...>
quiet_stage() {
  local label=$1 log=$2 start=$SECONDS
  shift 2
  mkdir -p "$(dirname "$log")"
  printf '== %s ... ' "$label"
  if "$@" >"$log" 2>&1; then
    echo "done ($((SECONDS - start)) s)"
    return 0
  fi
  echo "FAILED ($log)"
  # Ninja's progress lines and ctest's passed tests say nothing about the
  # failure; everything else is shown.
  grep -Ev '^\[[0-9]+/[0-9]+\] |^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' "$log" || true
  return 1
}
