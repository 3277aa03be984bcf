#!/usr/bin/env bash
# The project's pre-commit hooks, run by pre-commit itself (try-repo) in a
# scratch repository: the check fails and says where, the fix converts, and
# the check then passes. Skipped (77) where pre-commit is not installed.
set -euo pipefail
convert=$1
project=$2
if ! command -v pre-commit >/dev/null; then
  echo "pre-commit is not installed"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PATH="$(dirname "$convert"):$PATH"
export HOME="$scratch/home" PRE_COMMIT_HOME="$scratch/cache" XDG_CACHE_HOME="$scratch/cache"
mkdir -p "$HOME"
git config --global user.email test@example.invalid
git config --global user.name test
git config --global init.defaultBranch main
git config --global --add safe.directory '*'

git init -q "$scratch/work"
cd "$scratch/work"
printf 'a\nb\n' > lf.txt
printf 'c\r\n' > crlf.txt
printf '\x00\x01binary\n' > data.bin
git add .

fail() { echo "FAILED: $*"; exit 1; }

if out=$(pre-commit try-repo "$project" lorvex-check --all-files 2>&1); then
  fail "the check passed a file with LF line breaks: $out"
fi
grep -q 'lf\.txt:1: ' <<<"$out" || fail "the check did not say where in lf.txt: $out"
if grep -q 'crlf\.txt' <<<"$out"; then fail "the check named crlf.txt: $out"; fi

# The fix changes the file, which pre-commit counts as a failure of the hook.
out=$(pre-commit try-repo "$project" lorvex-convert --all-files 2>&1) || true
grep -q '^lf\.txt$' <<<"$out" || fail "the fix did not name the file it changed: $out"
if grep -q '^crlf\.txt$' <<<"$out"; then fail "the fix named a file it left as it was: $out"; fi
[[ $(od -An -c lf.txt | tr -d ' \n') == 'a\r\nb\r\n' ]] || fail "lf.txt was not converted: $(od -c lf.txt)"
[[ $(od -An -c data.bin | tr -d ' \n') == '\0001binary\n' ]] || fail "a binary file was touched"

out=$(pre-commit try-repo "$project" lorvex-check --all-files 2>&1) || fail "the check failed after the fix: $out"
echo "pre-commit ran both hooks"
