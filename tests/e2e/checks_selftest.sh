#!/usr/bin/env bash
# The end-to-end harness checks itself: small scripts built on checks.sh, each with one
# deliberately failing check in a place where a failure used to get lost (a subshell, a pipeline,
# a condition after the first), must exit 1; the same scripts with the check passing exit 0.
# A skipped part makes a script exit 77 (when nothing failed). And the scripts hold no check that
# cannot fail (checks_lint.py).
# $1: the folder of checks.sh (tests/e2e).
set -euo pipefail
HARNESS=$(cd "${1:-$(dirname "$0")}" && pwd)/checks.sh
SELF=$(mktemp -d "${TMPDIR:-/tmp}/checks_selftest.XXXXXX")
trap 'rm -rf "$SELF"' EXIT
wrong=0 cases=0

# expect_verdict NAME CODE BODY: a script of BODY between the harness and finish exits CODE, with
# a FAIL line exactly when CODE is 1, and runs on to its end. OUT: its output.
expect_verdict() {
  local name=$1 want=$2 code=0 fails dir
  cases=$((cases + 1))
  dir=$SELF/$cases
  mkdir -p "$dir"
  cat >"$dir/script.sh" <<SCRIPT
set -euo pipefail
WORK=$dir
source "$HARNESS"
$3
ok "after the checks"
finish
SCRIPT
  bash "$dir/script.sh" >"$dir/out" 2>&1 || code=$?
  OUT=$dir/out
  fails=$(grep -c '^FAIL: ' "$OUT" || true)
  if [[ $code == "$want" ]] && (((want == 1) == (fails > 0))) &&
    grep -q '^ok: after the checks' "$OUT"; then
    echo "ok: $name: exit $code"
  else
    echo "FAIL: $name: exit $code, want $want; output:" >&2
    sed 's/^/  | /' "$OUT" >&2
    wrong=$((wrong + 1))
  fi
}

for truth in false true; do
  want=$([[ $truth == false ]] && echo 1 || echo 0)
  expect_verdict "fail in a subshell ($truth)" "$want" \
    "( $truth || fail 'inside ( )' )"
  expect_verdict "fail in a pipeline ($truth)" "$want" \
    "printf 'a\nb\n' | while read -r line; do $truth || fail \"line \$line\"; done"
  expect_verdict "check, second condition ($truth)" "$want" \
    "check 'two conditions' 'true' '$truth'"
  expect_verdict "check inside a subshell ($truth)" "$want" \
    "( cd / && check 'in /' '[[ \$PWD == / ]]' '$truth' )"
done
# A condition's pipeline is judged by its last command: grep -q that finds its line holds, though
# it ends seq by SIGPIPE (the scripts run with pipefail, which stays on for what follows).
expect_verdict "check, a pipeline that grep -q cuts short" 0 \
  "check 'line 1 found' 'seq 100000 | grep -q \"^1\$\"'; [[ -o pipefail ]] || fail 'pipefail lost'"
expect_verdict "check, a pipeline whose last command fails" 1 \
  "check 'no line x' 'seq 3 | grep -q x'"
# A part that cannot run is a skip: exit 77, unless something failed too.
expect_verdict "a skipped part" 77 "skip 'needs root'"
grep -q '^SKIP: needs root' "$OUT" || { echo "FAIL: the skip's reason is not shown" >&2; wrong=$((wrong + 1)); }
expect_verdict "a skipped part in a subshell" 77 "( skip 'in a subshell' )"
expect_verdict "a skipped part and a failed check" 1 "skip 'needs root'; check 'x' 'false'"
# A failed check does not end the script: the checks after it still run and say ok.
expect_verdict "checks after a failed one" 1 \
  "check 'first' 'false'; check 'second' 'true'"
grep -q '^ok: second' "$OUT" ||
  { echo "FAIL: the check after a failed one did not run" >&2; wrong=$((wrong + 1)); }

# No check may pass without checking: `COND && ok WHAT` needs a failure branch (checks_lint.py).
# The lint itself: each snippet below is flagged exactly when it says "bad".
LINT="/usr/bin/env python3 $(dirname "$HARNESS")/checks_lint.py"
lint_case() {  # lint_case good|bad SNIPPET
  local verdict=good
  printf '%s\n' "$2" >"$SELF/lint.sh"
  $LINT "$SELF/lint.sh" >"$SELF/lint.out" || verdict=bad
  if [[ $verdict == "$1" ]]; then
    echo "ok: lint: $1: ${2%%$'\n'*}"
  else
    echo "FAIL: lint calls this $verdict, want $1: $2 ($(cat "$SELF/lint.out"))" >&2
    wrong=$((wrong + 1))
  fi
}
lint_case bad 'cmp -s a b && ok "same"'
lint_case bad 'run_expect 0 "" ./setup && cmp -s a b &&'$'\n''  ok "installed"'
lint_case bad '[[ -f x ]] && ok "x" || true'
lint_case bad 'for f in a b; do [[ -f $f ]] && ok "$f"; done'
lint_case good 'cmp -s a b && ok "same" || fail "differs"'
lint_case good '[[ -f x ]] && ok "x" ||'$'\n''  fail "no x"'
lint_case good '[[ -f x ]] && ok "x" || { echo more; fail "no x"; }'
lint_case good 'run_expect 2 "usage" ./setup --bogus && ok "bad argument"'
lint_case good '# a comment: cmp -s a b && ok "same"'
scripts=()
for f in "$(dirname "$HARNESS")"/*.sh; do
  [[ $f == "${BASH_SOURCE[0]}" || $(basename "$f") == checks_selftest.sh ]] || scripts+=("$f")
done
if $LINT "${scripts[@]}" >"$SELF/lint.out"; then
  echo "ok: lint: ${#scripts[@]} scripts, each \`&& ok\` with a failure branch"
else
  echo "FAIL: checks that cannot fail:" >&2
  cat "$SELF/lint.out" >&2
  wrong=$((wrong + 1))
fi

if ((wrong > 0)); then
  echo "$wrong harness check(s) wrong" >&2
  exit 1
fi
echo "all passed"
