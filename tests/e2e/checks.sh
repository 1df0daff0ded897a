# The end-to-end scripts' harness (sourced after WORK, the script's temporary folder, is made):
# ok and fail say what a check found, check runs a check's conditions, skip says what could not
# run here, finish ends the script with the verdict, seeded_bytes makes reproducible payloads.
#
# Every failure and skip is counted in a file in WORK, not in a variable: a fail inside ( ... ), a
# pipeline or a command substitution runs in a subshell and still counts. finish exits 1 after any
# failure, else 77 (ctest's SKIP_RETURN_CODE: the test shows as skipped, never as passed) after
# any skip.
CHECKS_FAILED=${WORK:?checks.sh needs WORK}/checks.failed
CHECKS_SKIPPED=$WORK/checks.skipped
: >"$CHECKS_FAILED"
: >"$CHECKS_SKIPPED"

fail() {
  echo "FAIL: $*" >&2
  echo >>"$CHECKS_FAILED"
}
ok() { echo "ok: $*"; }
# skip WHAT: a part that cannot run here (not root, a tool missing), with the reason in WHAT.
skip() {
  echo "SKIP: $*"
  echo "$*" >>"$CHECKS_SKIPPED"
}

# check WHAT CONDITION...: each CONDITION is one shell command line, run in this shell in turn
# (write it in single quotes, so that it expands when it runs). ok WHAT when all succeed; else
# fail WHAT naming the first that did not, and the rest are not run. A pipeline in a condition
# is judged by its last command, pipefail or not: `cmd | grep -q x` holds when grep finds x,
# though grep's early exit may end cmd by SIGPIPE. Returns 0 either way (so a failed check never
# ends a script under set -e): the verdict is finish's.
check() {
  local what=$1 condition pipefail held
  shift
  pipefail='set +o pipefail'
  [[ -o pipefail ]] && pipefail='set -o pipefail'
  for condition; do
    set +o pipefail
    held=0
    eval "$condition" || held=$?
    eval "$pipefail"
    if ((held != 0)); then
      fail "$what (not: $condition)"
      return 0
    fi
  done
  ok "$what"
}

finish() {
  local failures skipped
  failures=$(wc -l <"$CHECKS_FAILED")
  skipped=$(wc -l <"$CHECKS_SKIPPED")
  if ((failures > 0)); then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  if ((skipped > 0)); then
    echo "everything run passed; $skipped part(s) skipped:"
    sed 's/^/  /' "$CHECKS_SKIPPED"
    exit 77
  fi
  echo "all passed"
}

# seeded_bytes COUNT SEED: COUNT pseudo-random bytes on stdout, the same for the same SEED (a
# number), so a failure that depends on the data comes back on the next run: COUNT zero bytes
# encrypted by AES-128 in counter mode under the key SEED, which keeps the length.
seeded_bytes() {
  head -c "$1" /dev/zero |
    openssl enc -aes-128-ctr -nosalt -K "$(printf '%032x' "$2")" -iv "$(printf '%032x' 0)"
}
