#!/usr/bin/env bash
# The demo end to end: installs what is missing, builds the release preset,
# serves the demo's update folder and its game server on loopback, makes a
# one-time account for the run and lets the launcher's scripted player log
# in from a fresh application root. Saves a screenshot of the login panel
# with the welcome dialog; then presses OK, and in the town that opens drags
# the view, zooms in and taps a cell behind a building, and saves a
# screenshot of the walker there. Then the map's "Chat" opens the chat over
# the blurred town: it scrolls up a page, types a message and sends it,
# switches to Friends and back, clicks a link, and saves a screenshot once
# the link's notice runs in the marquee. Ends with the launcher's verdict and
# exit code.
# Usage: [JOBS=n] scripts/demo.sh [--ws] [--login-only | --map-only] [--screenshot FILE]
#                                 [--map-screenshot FILE] [--chat-screenshot FILE]
#                                 [--unreachable [--retry]] [launcher options...]
#   --ws               logs in over WebSocket (ws://) in place of plain TCP
#   --login-only       stops at the login (the welcome dialog), as the first demo did
#   --map-only         stops at the town (the walker's walk), as the second demo did
#   --screenshot FILE  where the login screenshot goes (default: demo-login.png
#                      in the current folder)
#   --map-screenshot FILE  where the town's screenshot goes (default:
#                      demo-map.png in the current folder)
#   --chat-screenshot FILE  where the chat's screenshot goes (default:
#                      demo-chat.png in the current folder)
#   --unreachable      points "LoginURL.txt" at a loopback port where no server
#                      listens: the run ends at the server-info error box,
#                      saved as "demo-box.png" in the current folder.
#   --retry            with --unreachable: once the box is saved the servers
#                      start on their ports again, the player presses the box's
#                      retry button and the run goes on to the login (and
#                      stops there).
set -euo pipefail

ws=0
unreachable=0
login_only=0
map_only=0
map_shot="$PWD/demo-map.png"
chat_shot="$PWD/demo-chat.png"
retry=0
boxshot="$PWD/demo-box.png"
shot="$PWD/demo-login.png"
while [ $# -gt 0 ]; do
  case "$1" in
    --ws) ws=1; shift ;;
    --unreachable) unreachable=1; shift ;;
    --login-only) login_only=1; shift ;;
    --map-only) map_only=1; shift ;;
    --chat-screenshot)
      [ $# -ge 2 ] || { echo "demo: --chat-screenshot takes a file" >&2; exit 2; }
      case "$2" in /*) chat_shot="$2" ;; *) chat_shot="$PWD/$2" ;; esac
      shift 2 ;;
    --map-screenshot)
      [ $# -ge 2 ] || { echo "demo: --map-screenshot takes a file" >&2; exit 2; }
      case "$2" in /*) map_shot="$2" ;; *) map_shot="$PWD/$2" ;; esac
      shift 2 ;;
    --retry) retry=1; shift ;;
    --screenshot)
      [ $# -ge 2 ] || { echo "demo: --screenshot takes a file" >&2; exit 2; }
      case "$2" in /*) shot="$2" ;; *) shot="$PWD/$2" ;; esac
      shift 2 ;;
    *) break ;;
  esac
done
[ "$retry" -eq 0 ] || [ "$unreachable" -eq 1 ] || { echo "demo: --retry goes with --unreachable" >&2; exit 2; }
[ "$login_only" -eq 0 ] || [ "$map_only" -eq 0 ] || { echo "demo: --login-only or --map-only, not both" >&2; exit 2; }
chat=0
[ "$login_only" -eq 0 ] && [ "$map_only" -eq 0 ] && [ "$unreachable" -eq 0 ] && chat=1
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# The build prints one line a stage; its output is in build/release/logs/ and
# shown when it fails.
. scripts/quiet.sh
build=build/release
quiet_stage "configuring the release preset" "$build/logs/configure.log" cmake --preset release
quiet_stage "building the launcher, the servers and the demo" "$build/logs/build.log" \
  cmake --build --preset release -j "${JOBS:-$(nproc)}" --target duru_launcher duru_devserver_app demo

# Everything of the run, the account's password included, stays in a folder
# only this user can read (mktemp makes it 0700), removed at the end.
work=$(mktemp -d "${TMPDIR:-/tmp}/duru-demo.XXXXXX")
server_pid=""
watch_pid=""
cleanup() {
  if [ -n "$watch_pid" ]; then
    kill "$watch_pid" 2>/dev/null || true
    wait "$watch_pid" 2>/dev/null || true
  fi
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  # The servers the retry started.
  if [ -f "$work/server2.pid" ]; then kill "$(cat "$work/server2.pid")" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A one-time account for this run: written to the game server's accounts
# file and the player script, never printed nor passed on a command line.
random_hex() { head -c "$1" /dev/urandom | od -An -tx1 | tr -d ' \n'; }
account="demo-$(random_hex 4)"
password="$(random_hex 12)"
printf '{"accounts": [{"account": "%s", "password": "%s", "name": "Player"}]}\n' \
  "$account" "$password" >"$work/accounts.json"
{
if [ "$retry" -eq 1 ]; then
  # Press the box's retry once the servers are up again.
  printf 'waitfile %s 60\nclick Ok\n' "$work/servers.up"
fi
cat <<EOF
# Log in through the login panel as a person would.
wait LoginButton 30
click AccountInput
type $account
click PasswordInput
type $password
click LoginButton
EOF
if [ "$login_only" -eq 0 ] && [ "$unreachable" -eq 0 ]; then
  # On into the town: OK; a tap on a wall beside the gate (no route, the
  # walker stays; it also waits for the town to be ready), a drag, a zoom,
  # a tap on the cell behind the blue-roofed house: the walker walks there
  # from outside the gate. The short sleep keeps the welcome dialog in the
  # login screenshot.
  cat <<EOF
wait GeneralDialog/OkBtn 10
sleep 0.5
click GeneralDialog/OkBtn
waitgone GeneralDialog/OkBtn 5
tapcell Town 21 4
drag 600 300 560 280 0.4
zoom 1.5
tapcell Town 19 19
EOF
fi
if [ "$chat" -eq 1 ]; then
  # The chat, once the town's screenshot is saved: a page up, a message
  # sent (the list goes to its end), Friends and back (each page keeps its
  # place), then a link, whose notice runs in the marquee for the screenshot.
  cat <<EOF
waitfile $map_shot 30
click ChatButton
wait ChatEntry 10
scroll ChatList 270
click ChatInput
type Hello, town!
click SendButton
click FriendsTab
wait FriendEntry 5
click ChatTab
wait ChatLink 5
click ChatLink
EOF
fi
} >"$work/player.txt"
chmod 600 "$work/accounts.json" "$work/player.txt"
unset password

# The served folder is copied, so pointing its server info at these servers
# leaves the build's copy as it is.
cp -r "$build/demo/served" "$work/served"
"$build/devserver/duru_devserver" "$work/served" --port 0 --idle 300 \
  --game demo/content/game/catalogue.json --script demo/content/game/script.json \
  --accounts "$work/accounts.json" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
# It prints the update server's URL, then the game server's TCP address and ws URL.
for _ in $(seq 1 100); do
  [ "$(wc -l <"$work/server.out" 2>/dev/null || echo 0)" -ge 3 ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
url=$(sed -n 1p "$work/server.out")
tcp=$(sed -n 2p "$work/server.out")
wsurl=$(sed -n 3p "$work/server.out")
if [ -z "$url" ] || [ -z "$wsurl" ]; then
  echo "demo: the servers did not start" >&2
  cat "$work/server.err" >&2 || true
  exit 1
fi
game="$tcp"
[ "$ws" -eq 1 ] && game="$wsurl"
if [ "$unreachable" -eq 1 ]; then
  # The server's port, free again once it has stopped: nothing answers there.
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  echo "== no server: nothing answers at $url"
  port_of() { printf '%s\n' "$1" | sed -E 's#.*:([0-9]+)/?$#\1#'; }
else
  echo "== update server at $url"
  echo "== game server at $game"
fi
# Patches and the update module are named relative to the server info; the
# game server's address is one of its custom values.
printf 'update_url_prefix=%s\ngame_server=%s\n' "$url" "$game" >>"$work/served/ABServerInfo.txt"
mkdir -p "$work/root/persistent"
printf '%sABServerInfo.txt\n' "$url" >"$work/root/persistent/LoginURL.txt"

echo "== launcher"
touch "$work/started"
goals=(--goal logic:isLoggedIn --screenshot "$shot")
if [ "$login_only" -eq 0 ] && [ "$unreachable" -eq 0 ]; then
  # The town loaded (the cold start to the map in the summary), then the walk.
  goals+=(--goal logic:mapLoaded --goal logic:walkerArrived --screenshot "$map_shot")
fi
if [ "$chat" -eq 1 ]; then
  # The chat open (the open time in the log), then its notice showing. The
  # script waits for the town's screenshot of this run.
  rm -f "$map_shot"
  goals+=(--goal logic:chatPanelOpen --goal logic:chatNoticeShowing --screenshot "$chat_shot")
fi
if [ "$unreachable" -eq 1 ]; then
  goals=(--goal box --screenshot "$boxshot")
  if [ "$retry" -eq 1 ]; then
    goals+=(--goal logic:isLoggedIn --screenshot "$shot")
    # Once the box is saved: the servers again, on the ports the server info names.
    (
      for _ in $(seq 1 600); do
        if [ -f "$boxshot" ] && [ "$boxshot" -nt "$work/started" ]; then break; fi
        sleep 0.1
      done
      "$build/devserver/duru_devserver" "$work/served" --port "$(port_of "$url")" --idle 300 \
        --game demo/content/game/catalogue.json --script demo/content/game/script.json \
        --accounts "$work/accounts.json" --tcp-port "$(port_of "$tcp")" --ws-port "$(port_of "$wsurl")" \
        >"$work/server2.out" 2>>"$work/server.err" &
      echo $! >"$work/server2.pid"
      for _ in $(seq 1 100); do
        [ "$(wc -l <"$work/server2.out" 2>/dev/null || echo 0)" -ge 3 ] && break
        sleep 0.1
      done
      echo "== servers up again at $url"
      touch "$work/servers.up"
    ) &
    watch_pid=$!
  fi
fi
set +e
"$build/launcher/duru_launcher" --root "$work/root" --time-limit 60 --script "$work/player.txt" "${goals[@]}" "$@"
code=$?
set -e
if [ -s "$work/server.err" ]; then
  echo "== game server log"
  sed 's/^/  /' "$work/server.err"
fi
# Only a screenshot of this run is reported, not one left by an earlier run.
for f in "$boxshot" "$shot" "$map_shot" "$chat_shot"; do
  if [ -f "$f" ] && [ "$f" -nt "$work/started" ]; then
    echo "== screenshot: $f"
  fi
done
echo "== launcher exit code $code"
exit "$code"
