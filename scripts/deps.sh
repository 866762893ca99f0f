#!/usr/bin/env bash
# Installs the Debian packages Velmora needs to build, test and benchmark, when missing.
set -euo pipefail
pkgs=(cmake ninja-build g++ binutils pkg-config libncurses-dev libgtest-dev libgmock-dev
      libbenchmark-dev libsqlite3-dev sqlite3 tmux clang libclang-rt-dev
      libstemmer-dev)
missing=()
for p in "${pkgs[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "run as root, or install them yourself: ${missing[*]}" >&2; exit 1; }
    sudo=sudo
  fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
