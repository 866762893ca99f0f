#!/usr/bin/env bash
# Team workflow: from a branch worktree, merge main in, build and test (normal and
# sanitizer builds), then fast-forward main to this branch. main only ever moves to
# a tree that passed here, so it stays green.
set -euo pipefail
branch=$(git rev-parse --abbrev-ref HEAD)
[ "$branch" != main ] || { echo "run from a branch worktree" >&2; exit 1; }
[ -z "$(git status --porcelain --untracked-files=no)" ] || { echo "commit your changes first" >&2; exit 1; }
main_dir=/work/main
export JOBS=${JOBS:-6}
for try in 1 2 3 4 5 6; do
  git merge --no-edit main || { echo "merge conflict with main: resolve, commit, run again" >&2; exit 1; }
  scripts/test.sh --quick
  if flock /work/merge.lock git -C "$main_dir" merge --ff-only "$branch"; then
    echo "delivered $branch to main at $(git rev-parse --short HEAD)"; exit 0
  fi
  echo "main moved on; merging again"
done
exit 1
