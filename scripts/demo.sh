#!/usr/bin/env bash
# The demo end to end: installs what is missing, builds the release preset,
# serves the demo's update folder on loopback and runs the launcher from a
# fresh application root. Ends with the launcher's verdict and exit code.
# Usage: [JOBS=n] scripts/demo.sh [--unreachable] [launcher options...]
#   --unreachable  points "LoginURL.txt" at a loopback port where no server
#                  listens: the run ends at the server-info error box.
set -euo pipefail
cd "$(dirname "$0")/.."

unreachable=0
if [ "${1:-}" = "--unreachable" ]; then
  unreachable=1
  shift
fi

bash scripts/setup.sh
echo "== building the release preset"
cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-$(nproc)}" --target duru_launcher duru_devserver_app demo
build=build/release

work=$(mktemp -d "${TMPDIR:-/tmp}/duru-demo.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The served folder is copied, so pointing its server info at this server's
# port leaves the build's copy as it is.
cp -r "$build/demo/served" "$work/served"
"$build/devserver/duru_devserver" "$work/served" --port 0 --idle 300 >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
url=""
for _ in $(seq 1 100); do
  url=$(head -n 1 "$work/server.out" 2>/dev/null || true)
  [ -n "$url" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "demo: the update server did not start" >&2
  cat "$work/server.err" >&2 || true
  exit 1
fi
if [ "$unreachable" -eq 1 ]; then
  # The server's port, free again once it has stopped: nothing answers there.
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  echo "== no server: nothing answers at $url"
else
  echo "== update server at $url"
fi
# Patches and the update module are named relative to the server info.
printf 'update_url_prefix=%s\n' "$url" >>"$work/served/ABServerInfo.txt"
mkdir -p "$work/root/persistent"
printf '%sABServerInfo.txt\n' "$url" >"$work/root/persistent/LoginURL.txt"

echo "== launcher"
set +e
"$build/launcher/duru_launcher" --root "$work/root" --time-limit 60 "$@"
code=$?
set -e
echo "== launcher exit code $code"
exit "$code"
