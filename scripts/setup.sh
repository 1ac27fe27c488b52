#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
# As root it runs apt-get; otherwise it prints the line to run.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  zlib1g-dev libssl-dev openssl libcurl4-openssl-dev
  libboost-dev nlohmann-json3-dev libfmt-dev libminizip-dev libpng-dev libjpeg-dev libfreetype-dev fonts-dejavu-core fonts-wqy-microhei libdw-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev liblz4-dev
  unzip nginx
  python3-pyftpdlib python3-openssl
)

# Node.js and npm run the WebSocket tests' peer; a machine that has them
# from elsewhere keeps its own.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

# The fuzz targets need clang and its sanitizer runtimes.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The WebSocket tests' peer: the ws package, pinned by its lockfile.
peer_deps() {
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/tests/peers/ws"
  if command -v npm >/dev/null 2>&1 && [ ! -f "$dir/node_modules/ws/package.json" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) || echo "setup: npm ci in tests/peers/ws failed" >&2
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  peer_deps
  exit 0
fi

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
  peer_deps
else
  echo "setup: missing packages; run as root:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
