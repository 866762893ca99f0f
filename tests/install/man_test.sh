#!/usr/bin/env bash
# The man pages: each renders without a single groff warning, has the
# sections a man page needs, and velmora-tool's page names every command and
# option the program's own --help names.
#   usage: man_test.sh SOURCE_DIR VELMORA-TOOL TALKOVA
set -euo pipefail
src=$1 tool=$2 talkova=$3
fail() { echo "FAILED: $*" >&2; exit 1; }
command -v groff >/dev/null || { echo "SKIP: groff is not installed"; exit 77; }
for page in velmora velmora-tool talkova; do
  f=$src/data/man/$page.1
  warnings=$(groff -ww -z -man "$f" 2>&1)
  [ -z "$warnings" ] || fail "groff -ww -z -man $page.1 warns: $warnings"
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$f" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l $page.1 warns: $warnings"
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
    grep -q "^\.SH \"*$section\"*\$" "$f" || fail "$page.1 has no $section section"
  done
  echo "ok: $page.1 renders without warnings and has every section"
done
# Hyphens in roff are written \-; the page says what the program says.
plain=$(sed 's/\\-/-/g' "$src/data/man/velmora-tool.1")
for cmd in import export stats check; do
  echo "$plain" | grep -q "^\.B velmora-tool $cmd" || fail "velmora-tool.1 has no synopsis of $cmd"
  for opt in $("$tool" "$cmd" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    echo "$plain" | grep -q -- "$opt" || fail "velmora-tool.1 does not tell of $cmd $opt"
  done
done
echo "ok: velmora-tool.1 tells of every command and option"
plain=$(sed 's/\\-/-/g' "$src/data/man/talkova.1")
for opt in $("$talkova" 2>&1 | grep -o -- '-[a-z][a-z-]*' | sort -u); do
  echo "$plain" | grep -q -- "$opt" || fail "talkova.1 does not tell of $opt"
done
echo "ok: talkova.1 tells of every option its usage names"
for f in NAME.DB NAME.IDX USERINFO.VUI NOTES.TMP VELMORA.PRN VELMORA_DRIVE_ VELMORA_PRINTER; do
  sed 's/\\f[BIR]//g; s/^\.[A-Z]* //; s/[ "]//g' "$src/data/man/velmora.1" | tr -d '\n' | grep -q "$f" ||
    fail "velmora.1 does not tell of $f"
done
echo "ok: velmora.1 tells of its files and environment"
