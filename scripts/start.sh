#!/usr/bin/env bash
# Builds Velmora and starts it in build/demo: a sample datafile MOVIES made
# from data/sample.csv, the help files, the manual (data/manual.doc) and
# TALKOVA.EXE, the question program the FILE menu hands over to.
# Arguments are passed on to velmora (a datafile name, -nocolor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh >/dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-6}" --target velmora talkova velmora-tool mkhelp >/dev/null

demo=build/demo
mkdir -p "$demo"
cp data/VELMORA.MSG "$demo/VELMORA.MSG"
build/mkhelp "$demo/VELMORA.MSG" "$demo/VELMORA.NDX"
if [ ! -e "$demo/MOVIES.DB" ]; then
  (cd "$demo" && ../velmora-tool import MOVIES ../../data/sample.csv >/dev/null)
fi
# The manual, printed by PRINT and INFORMATION, is looked for as manual.doc.
cp data/manual.doc "$demo/manual.doc"
# TALKOVA.EXE is a link to the build's talkova: the program always the one
# just built, and it finds velmora beside itself (in build/) to go back to.
ln -sfn ../talkova "$demo/TALKOVA.EXE"
# Remember MOVIES, so that FILE, Open offers it.
if [ ! -e "$demo/USERINFO.VUI" ]; then printf '%-30s\0' MOVIES > "$demo/USERINFO.VUI"; fi
# Print jobs land in build/demo/VELMORA.PRN unless VELMORA_PRINTER says otherwise.

cd "$demo"
case "${LANG:-}" in *UTF-8*|*utf8*) ;; *) export LANG=C.UTF-8 ;; esac
exec ../velmora "$@"
