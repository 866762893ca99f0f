#!/usr/bin/env bash
# The bash completion of velmora-tool, called as bash calls it: commands,
# options, option values, and datafile names of the current folder.
#   usage: completion_test.sh SOURCE_DIR
set -uo pipefail
src=$1
# shellcheck source=/dev/null
source "$src/data/completion/velmora-tool"
dir=$(mktemp -d /tmp/velmora-complete.XXXXXX)
trap 'rm -rf "$dir"' EXIT
cd "$dir" && touch MOVIES.DB MOVIES.IDX films.db notes.txt
fail=0
complete_as() {  # complete_as "EXPECTED" WORDS... (the last word is the one completed)
  local want=$1; shift
  COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
  _velmora_tool 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" = "$want" ]; then echo "ok: velmora-tool ${*:2} -> $got"
  else echo "FAILED: velmora-tool ${*:2}: got '$got', want '$want'"; fail=1; fi
}
complete_as "--help check export help import stats" velmora-tool ""
complete_as "export" velmora-tool ex
complete_as "--delimiter --duplicates" velmora-tool import --d
complete_as "imdb letterboxd" velmora-tool import --from ""
complete_as "tab" velmora-tool import --delimiter t
complete_as "keep skip" velmora-tool import --duplicates ""
complete_as "--csv --help --html --json" velmora-tool export --
complete_as "MOVIES films" velmora-tool stats ""
complete_as "MOVIES" velmora-tool import --from imdb M
complete_as "notes.txt" velmora-tool import MOVIES no
complete_as "" velmora-tool check MOVIES ""
exit $fail
