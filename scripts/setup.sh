#!/usr/bin/env bash
# Installs the Debian packages the client and its tests build against.
# Quiet, and quick when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build lld
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcurl4-openssl-dev libcpp-httplib-dev libssl-dev
  libcairo2-dev libpango1.0-dev libpng-dev
  libx11-dev libxi-dev libxtst-dev libxrandr-dev libxext-dev libxfixes-dev libxrender-dev libxdamage-dev
  xvfb xauth x11-utils openbox
  libpulse-dev pulseaudio pulseaudio-utils
  fonts-noto-cjk fonts-dejavu-core fonts-noto-color-emoji fonts-urw-base35
  desktop-file-utils xdg-utils curl
  mosquitto libmosquitto-dev janus iproute2
  # The broker's plugin builds against its headers.
  mosquitto-dev
  # The run command makes the certificate authority and certificates of servers beyond loopback.
  openssl
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-nice
  gstreamer1.0-tools
  # scripts/stop-runs.sh stops runs in terminals of its own, as a person closes one.
  tmux
)

# One query for every package: what is installed, by name. A package dpkg
# has never heard of is simply absent from the answer.
declare -A installed=()
while read -r name status; do
  if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
