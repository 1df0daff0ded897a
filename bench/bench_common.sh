# Sourced by the install benchmarks: a work folder with a clean HOME, and the timing figures.
# The sourcing script sets BUILD (the build folder) first.

# bench_start NAME: MKINSTALL, WORK (a new folder, removed at exit) and HOME (with its Desktop)
# set; no display, so the installer never opens a window.
bench_start() {
  MKINSTALL=$BUILD/src/mkinstall
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap 'rm -rf "$WORK"' EXIT
  export HOME=$WORK/home
  mkdir -p "$HOME/Desktop"
  unset DISPLAY WAYLAND_DISPLAY
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# timed FILE CMD...: appends "wall cpu" seconds of CMD (cpu: user + system, its children's
# included) to FILE.
timed() {
  local out=$1 TIMEFORMAT='%R %U %S'
  shift
  { time "$@"; } 2>"$WORK/t"
  awk 'END { printf "%s %.3f\n", $1, $2 + $3 }' "$WORK/t" >>"$out"  # the report is the last line
}

# figure FILE COLUMN: the median of one column of a timed file (1 wall, 2 cpu).
figure() { cut -d' ' -f"$2" "$1" | median; }

# ratio A B: A / B (0 when B is 0).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf("%.6f", (b > 0) ? a / b : 0) }'; }
