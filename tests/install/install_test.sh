#!/usr/bin/env bash
# Installs a build into a temporary prefix (and once more under DESTDIR),
# checks that every file lands where a Linux program's files go, runs the
# installed velmora in tmux from an empty folder (F1 finds help, the AI
# search item starts the installed talkova), then makes the .deb with CPack
# and lists it.
#   usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
tmp=$(mktemp -d /tmp/velmora-install.XXXXXX)
sock=velmora-install-$$
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }

files=(bin/velmora bin/velmora-tool bin/talkova
       share/velmora/VELMORA.MSG share/velmora/VELMORA.NDX share/velmora/manual.doc
       share/man/man1/velmora.1 share/man/man1/velmora-tool.1 share/man/man1/talkova.1
       share/doc/velmora/README.md share/bash-completion/completions/velmora-tool)

prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in "${files[@]}"; do [ -e "$prefix/$f" ] || fail "cmake --install left out $f"; done
for p in velmora velmora-tool talkova; do [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"; done
ok "cmake --install --prefix puts every file in place"
DESTDIR=$tmp/stage cmake --install "$build" --prefix /opt/velmora >/dev/null
for f in "${files[@]}"; do [ -e "$tmp/stage/opt/velmora/$f" ] || fail "under DESTDIR: $f missing"; done
[ ! -e /opt/velmora/bin/velmora ] || [ -e "$tmp/stage/opt/velmora/bin/velmora" ] || fail "DESTDIR ignored"
ok "the same under DESTDIR"

# The installed program from an empty folder, with nothing of the build on
# its PATH: help comes from PREFIX/share/velmora.
empty=$tmp/empty
mkdir "$empty"
screen() { tmux -L "$sock" capture-pane -p -t v; }
wait_for() {
  for _ in $(seq 1 600); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "--- screen:"; screen; fail "never showed \"$1\""
}
runs=0
start() {  # start [DATAFILE]: the installed velmora in $empty, in a tmux server of its own
  tmux -L "$sock" kill-server 2>/dev/null || true
  runs=$((runs + 1))
  sock=velmora-install-$$-$runs
  tmux -L "$sock" -f /dev/null new-session -d -s v -x 80 -y 25 -c "$empty" \
    "env -i HOME=$tmp PATH=/usr/bin:/bin LANG=C.UTF-8 TERM=${TERM:-xterm-256color} $prefix/bin/velmora $*; echo \"[exit \$?]\"; sleep 600"
}
help_works() {  # F1 opens a help window with a topic in it, F1 closes it again
  tmux -L "$sock" send-keys -t v F1
  wait_for "To Exit Help"
  screen | grep -q "No help available" && fail "$1: help opened but found no topics"
  tmux -L "$sock" send-keys -t v F1
  for _ in $(seq 1 600); do screen | grep -qF "To Exit Help" || break; sleep 0.1; done
}
start
wait_for "INFORMATION"
wait_for "Select item using arrow keys"
help_works velmora
ok "F1 in the installed velmora finds its help in share/velmora"

# The AI search item hands over to the installed talkova, with a datafile the
# installed velmora-tool made there: the process that was velmora becomes
# PREFIX/bin/talkova (seen while it runs, or by what it printed when it has
# already ended).
(cd "$empty" && "$prefix/bin/velmora-tool" import MOVIES "$src/data/sample.csv" >/dev/null) ||
  fail "the installed velmora-tool cannot import"
start MOVIES
wait_for "Select item using arrow keys"
pid=$(tmux -L "$sock" display-message -p -t v '#{pane_pid}')
velmora_pid=$(pgrep -P "$pid" -x velmora || true)
tmux -L "$sock" send-keys -t v Enter
wait_for "Open a video datafile for use"
tmux -L "$sock" send-keys -t v -l A
tmux -L "$sock" send-keys -t v Enter
started=""
for _ in $(seq 1 300); do
  if [ -n "$velmora_pid" ] && [ "$(readlink "/proc/$velmora_pid/exe" 2>/dev/null)" = "$prefix/bin/talkova" ]; then
    started="running as $prefix/bin/talkova"; break
  fi
  if screen | grep -q "^\[exit " && screen | grep -qi "talkova"; then
    started="ran and ended: $(screen | grep -i talkova | head -n 1)"; break
  fi
  sleep 0.1
done
[ -n "$started" ] || { echo "--- screen:"; screen; fail "the AI search item did not start the installed talkova"; }
ok "the AI search item starts the installed talkova ($started)"
case "$started" in running*)
  # The installed talkova finds the help in share/velmora too, and Esc goes
  # back to the installed velmora beside it.
  wait_for "F1 help"
  help_works talkova
  tmux -L "$sock" send-keys -t v Escape
  wait_for "Select item using arrow keys"
  [ "$(readlink "/proc/$velmora_pid/exe" 2>/dev/null)" = "$prefix/bin/velmora" ] ||
    fail "Esc in talkova did not start the installed velmora again"
  ok "the installed talkova finds its help, and Esc starts the installed velmora again"
  ;;
esac
tmux -L "$sock" kill-server 2>/dev/null || true

# The Debian package.
(cd "$build" && cpack -G DEB >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls -t "$build"/velmora_*.deb | head -n 1)
echo "== dpkg-deb -c $(basename "$deb")"
dpkg-deb -c "$deb" | tee "$tmp/listing"
for f in "${files[@]}"; do
  grep -q " \./usr/$f\$" "$tmp/listing" || fail "the package lacks /usr/$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libncursesw6 libstdc++6; do
  echo "$depends" | grep -q "$lib" || fail "the package does not depend on $lib"
done
ok "cpack -G DEB makes $(basename "$deb") with every file and its libraries as dependencies"
