#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are present.
set -euo pipefail
pkgs=(g++ cmake ninja-build ccache lld libgtest-dev libgmock-dev libbenchmark-dev libfmt-dev
      zlib1g-dev libpng-dev libjpeg-dev python3 python3-shapely zip unzip admesh lib3mf-dev
      fonts-dejavu-core fonts-noto-core fonts-noto-mono fonts-inter python3-fonttools python3-numpy python3-ezdxf python3-pil librsvg2-bin libslvs1-dev
      libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri libicu-dev libimgui-dev
      libglfw3-dev libglib2.0-dev libssl-dev libboost-dev dbus-daemon python3-gi fonts-jetbrains-mono fonts-stix xvfb xauth xdotool x11-utils imagemagick python3-xlib twm zsh libvterm-dev libsecret-1-dev gnome-keyring libsecret-tools)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
