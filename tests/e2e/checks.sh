# The end-to-end scripts' checks: fail and ok count and say, finish ends the script with the verdict.
FAILURES=0
fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }
ok() { echo "ok: $*"; }
finish() {
  if ((FAILURES > 0)); then echo "$FAILURES failure(s)" >&2; exit 1; fi
  echo "all passed"
}
