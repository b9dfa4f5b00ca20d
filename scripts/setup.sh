#!/usr/bin/env bash
# Shared by ./run, ./test and the scripts beside this one: install the Debian packages the build
# needs when any is missing, then configure and build the given preset. Quick when all is there.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libbox2d-dev libsqlite3-dev libcairo2-dev libfontconfig-dev fonts-dejavu-core
  libcurl4-openssl-dev nlohmann-json3-dev libcli11-dev libspdlog-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libnlopt-dev libmd-dev
  clang-14 libclang-rt-14-dev clang-format clang-tidy
  xvfb xauth
  libssl-dev openssl zlib1g-dev
)

missing_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

install_missing() {
  local missing
  missing=$(missing_packages)
  [[ -z $missing ]] && return 0
  echo "rotunda: installing missing packages:" $missing
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "rotunda: need root or sudo to install:" $missing >&2; exit 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # shellcheck disable=SC2086
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

build_preset() {
  local preset=$1
  cd "$ROOT"
  local dir=build
  [[ $preset != default ]] && dir=build-$preset
  if [[ ! -f $dir/build.ninja ]]; then
    cmake --preset "$preset" >/dev/null
  fi
  cmake --build --preset "$preset"
}
