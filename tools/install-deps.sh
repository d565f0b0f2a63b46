#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tarvo need.
# Idempotent and quick when everything is present: apt-get runs only for
# packages that are missing.
set -euo pipefail

packages=(
  build-essential
  cmake
  ninja-build
  pkg-config
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  ccache
  clang-format
  clang
  libclang-rt-14-dev
  libfreetype-dev
  libfontconfig-dev
  fonts-wine
  fonts-dejavu-core
  libpng-dev
  libsdl2-dev
  libx11-dev
  xvfb
  xauth
  openbox
  xdotool
  imagemagick
  desktop-file-utils
  appstream
  groff-base
  man-db
  dpkg-dev
  x11-utils
  libasound2-dev
  libudev-dev
  nlohmann-json3-dev
  libsndfile1-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
