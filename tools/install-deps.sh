#!/usr/bin/env bash
# Installs the Debian packages Tarvo needs, in two sets:
#   build  what building the program and its package takes (make run,
#          make deb);
#   test   what the test suite, the benchmarks and the checks add (make
#          test, CI).
# Usage: tools/install-deps.sh [build] [test]   (no set: both)
#        tools/install-deps.sh --have SET...    exit 0 when every package of
#                                               the sets is installed
# Idempotent and quick when everything is present: apt-get runs only for
# packages that are missing.
set -euo pipefail

build_packages=(
  build-essential
  cmake
  ninja-build
  pkg-config
  ccache
  libfreetype-dev
  libfontconfig-dev
  fonts-wine
  fonts-dejavu-core
  libpng-dev
  libsdl2-dev
  libx11-dev
  libasound2-dev
  libudev-dev
  nlohmann-json3-dev
  libsndfile1-dev
  dpkg-dev
  file
)

test_packages=(
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  clang-format
  clang
  libclang-rt-14-dev
  xvfb
  xauth
  openbox
  xdotool
  imagemagick
  desktop-file-utils
  appstream
  groff-base
  man-db
  x11-utils
)

have=0
if [ "${1:-}" = "--have" ]; then
  have=1
  shift
fi
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(build test)

packages=()
for set in "${sets[@]}"; do
  case "$set" in
    build) packages+=("${build_packages[@]}") ;;
    test) packages+=("${test_packages[@]}") ;;
    *) echo "install-deps: unknown set '$set' (build or test)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$have" -eq 1 ]; then
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
