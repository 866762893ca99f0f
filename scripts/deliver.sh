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
  git merge --no-edit main || { echo "merge conflict with main: resolve, commit, run again" >&2; exit 1; }
  scripts/test.sh --quick
  if [ "$try" -gt 1 ]; then
    git -C "$main_dir" merge --ff-only "$branch"
    echo "delivered $branch to main at $(git rev-parse --short HEAD)"; exit 0
  fi
  if flock "$lock" git -C "$main_dir" merge --ff-only "$branch"; then
    echo "delivered $branch to main at $(git rev-parse --short HEAD)"; exit 0
  fi
done
exit 1
