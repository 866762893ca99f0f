#!/usr/bin/env bash
# Team workflow: from a branch worktree, merge main in, build and test (normal and
# sanitizer builds), then fast-forward main to this branch. main only ever moves to
# a tree that passed here, so it stays green.
#
# The first try tests without holding anything, so deliveries overlap. If main
# moved meanwhile, the next try holds the merge lock from the merge to the
# fast-forward: every other delivery then waits at its own fast-forward, so a
# delivery is never starved by others landing while its tests run.
set -euo pipefail
branch=$(git rev-parse --abbrev-ref HEAD)
[ "$branch" != main ] || { echo "run from a branch worktree" >&2; exit 1; }
[ -z "$(git status --porcelain --untracked-files=no)" ] || { echo "commit your changes first" >&2; exit 1; }
# The worktree that has main checked out, wherever it is.
main_dir=$(git worktree list --porcelain | awk '/^worktree /{d=substr($0,10)} /^branch refs\/heads\/main$/{print d; exit}')
[ -n "$main_dir" ] || { echo "no worktree has main checked out" >&2; exit 1; }
# Beside the main worktree, so every worktree of the repository shares it.
lock=$(dirname "$main_dir")/merge.lock
export JOBS=${JOBS:-6}
exec 9>"$lock"
for try in 1 2 3 4; do
  if [ "$try" -gt 1 ]; then echo "main moved on: holding the merge lock for this try"; flock 9; fi
  # The lock is fd 9's: the merge and the tests get no copy of it, so nothing
  # they leave running (a server, a printer command) can keep main locked.
  git merge --no-edit main 9>&- || { echo "merge conflict with main: resolve, commit, run again" >&2; exit 1; }
  # Everything here may already be on main (a lead landed it with others).
  if git diff --quiet HEAD main --; then
    git -C "$main_dir" merge --ff-only "$branch" 9>&- || true
    echo "$branch is already on main"; exit 0
  fi
  scripts/test.sh --quick 9>&-
  if [ "$try" -gt 1 ]; then
    git -C "$main_dir" merge --ff-only "$branch" 9>&-
    echo "delivered $branch to main at $(git rev-parse --short HEAD)"; exit 0
  fi
  if flock "$lock" git -C "$main_dir" merge --ff-only "$branch" 9>&-; then
    echo "delivered $branch to main at $(git rev-parse --short HEAD)"; exit 0
  fi
done
exit 1
