#!/usr/bin/env bash
# Holds the layering: each folder includes only the public headers of the
# folders below it, no folder reaches into another's private headers, and
# POSIX stays behind dos/ and the terminal driver. Tests, benchmarks and fuzz
# targets may look inside a layer; everything else may not.
# Prints one line per broken rule and exits 1 when there is any.
#   check_layers.sh [FILE...]   check these files (default: every tracked
#                               source file of the layers and tools)
set -euo pipefail
cd "$(dirname "$0")/.."

# What each folder may include besides itself.
declare -A allowed=(
  [dos]=""
  [kit]="dos"
  [index]="dos"
  [engine]="index dos"
  [ui]="kit dos"
  [help]="kit dos"
  [editor]="kit dos"
  [app]="ui help editor engine kit dos"
  [talkova]="engine ui help kit dos"
  [tools]="talkova engine index kit dos"
)
# The headers a folder shows to the layers above it; the rest are its own.
declare -A public=(
  [dos]="dos.h bytes.h cp437.h"
  [kit]="kit.h keycodes.h"
  [index]="index.h"
  [engine]="engine.h"
  [ui]="ui.h"
  [help]="help.h"
  [editor]="editor.h"
  [app]="app.h"
  [talkova]="talkova.h"
)
# POSIX, Linux and terminal headers: only dos/ and the terminal driver use
# them. (The C and C++ standard headers are everyone's.)
posix='^(unistd|fcntl|dirent|signal|termios|poll|pthread|langinfo|strings|pwd|grp|dlfcn|glob|fnmatch'
posix+='|libgen|regex|spawn|sched|semaphore|syslog|utime|wordexp|iconv|netdb|nl_types|curses|ncurses'
posix+='|term|(sys|arpa|netinet|linux|ncursesw)/[a-z_0-9/]+)\.h$'
posix_ok='^(dos/|kit/term[a-z_]*\.cpp$)'
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]+)[>"]'

bad=0
complain() { echo "layering: $1"; bad=1; }

check_line() {  # file, include line
  local f=$1 line=$2 folder=${1%%/*}
  [[ $line =~ $include_re ]] || return 0
  local kind=${BASH_REMATCH[1]} inc=${BASH_REMATCH[2]}
  if [ "$kind" = '<' ]; then
    if [[ $inc =~ $posix ]] && ! [[ $f =~ $posix_ok ]]; then
      complain "$f includes <$inc>: POSIX belongs in dos/ or the terminal driver"
    fi
    return 0
  fi
  if [[ $inc == *..* ]]; then
    complain "$f includes \"$inc\": name a header from the top of the tree, not by ../"
    return 0
  fi
  [[ $inc == */* ]] || return 0            # a header beside the file
  local dep=${inc%%/*} hdr=${inc#*/}
  [ -n "${public[$dep]+x}" ] || return 0   # not a layer (tools' lib/, ...)
  [ "$dep" = "$folder" ] && return 0
  local a ok=0 p pub=0
  for a in ${allowed[$folder]-}; do [ "$a" = "$dep" ] && ok=1; done
  if [ "$ok" = 0 ]; then
    complain "$f includes $inc: $folder may not call $dep"
    return 0
  fi
  for p in ${public[$dep]}; do [ "$p" = "$hdr" ] && pub=1; done
  [ "$pub" = 1 ] || complain "$f includes $inc: a private header of $dep/"
}

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- 'dos/*' 'kit/*' 'index/*' 'engine/*' 'ui/*' 'help/*' \
                         'editor/*' 'app/*' 'talkova/*' 'tools/*' | grep -E '\.(cpp|h)$')
fi
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  case ${f%%/*} in tests|bench|fuzz) continue ;; esac
  while IFS= read -r line; do check_line "$f" "$line"; done \
    < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$f" || true)
done

if [ "$bad" = 0 ]; then echo "layering: every include keeps to its layer"; fi
exit "$bad"
