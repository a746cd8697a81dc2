#!/usr/bin/env bash
# Installs the Debian packages Meshkeep needs to build, run and test; does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libfltk1.3-dev libsqlite3-dev libassimp-dev libglm-dev libstb-dev python3-glad nlohmann-json3-dev
  lib3mf-dev libzip-dev nettle-dev
  libgtest-dev libgmock-dev
  libgl1-mesa-dev libgl1-mesa-dri libglu1-mesa-dev libegl-dev libegl-mesa0
  libpng-dev libxft-dev libfontconfig-dev
  # The tests draw Japanese file names, which need a CJK font.
  fonts-noto-cjk
  xvfb xauth xdotool imagemagick x11-utils openbox
  clang-format sqlite3
  clang libclang-rt-14-dev
  librsvg2-bin desktop-file-utils appstream shared-mime-info
  tumbler dbus-daemon libglib2.0-bin
  dpkg-dev fakeroot lintian
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
