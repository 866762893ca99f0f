#!/usr/bin/env bash
# Installs the Debian packages Velmora needs to build, test and benchmark, when missing.
set -euo pipefail
pkgs=(cmake ninja-build g++ binutils pkg-config libncurses-dev libgtest-dev libgmock-dev
      libbenchmark-dev libsqlite3-dev sqlite3 tmux clang libclang-rt-dev
      libstemmer-dev groff man-db python3 dpkg-dev)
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

# Optional: Chromium, for the test that opens velmora-tool's HTML export in a
# real browser. That test is skipped, saying so, when Chromium is missing, so
# a machine where it cannot be installed still builds and tests.
if [ "$(dpkg-query -W -f='${Status}' chromium 2>/dev/null)" != "install ok installed" ] &&
   [ -z "${VELMORA_NO_CHROMIUM:-}" ]; then
  echo "installing (optional): chromium"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then sudo=sudo; else sudo=none; fi
  fi
  get() { DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends chromium; }
  if [ "$sudo" = none ] || ! { get || { $sudo apt-get update -q && get; }; }; then
    echo "chromium could not be installed: the browser test of the HTML export will be skipped" >&2
  fi
fi
