#!/usr/bin/env bash
# The user guide (docs/*.md) against the programs: every script it shows is a file under
# docs/examples/, and every command it shows is run and must print what the guide says.
#
# Marks in the guide, each an HTML comment right before a fenced block:
#   <!-- file: DIR/NAME -->     the block is the whole file (a script shown in UTF-8, LF ends)
#   <!-- excerpt: DIR/NAME -->  each line of the block is a line of the file, in this order
#   <!-- run: DIR -->           "$ COMMAND" lines, each followed by its exact output (stdout and
#                               stderr together); "…" in an output line stands for any text.
#                               Commands run with bash in a copy of docs/examples/DIR, one copy per
#                               DIR for the whole guide, in the guide's order, with the build's
#                               mkinstall first on PATH; each must exit 0.
# Every fenced block holding a block line (<cf>, <start>) must be a file or an excerpt, every
# "console" block must be run, and every example folder must be run. Examples of the Windows build are skipped without install.exe.
source "$(dirname "$0")/install_common.sh"

RUNS=$WORK/runs
mkdir -p "$RUNS"
umask 022
export PATH="$BUILD/src:$PATH"

/usr/bin/python3 - "$SRC" "$RUNS" "$BUILD" >"$WORK/result" 2>&1 <<'PYTHON' || true
import os, re, shutil, subprocess, sys

src, runs, build = sys.argv[1:4]
docs = os.path.join(src, "docs")
examples = os.path.join(docs, "examples")
have_windows_stub = os.path.exists(os.path.join(build, "src", "install.exe"))
failures = 0

def fail(message):
    global failures
    failures += 1
    print("FAIL: " + message)

def ok(message):
    print("ok: " + message)

def shown(path):
    """A file as the guide shows it: scripts (.ini) from CP1251, CR LF as LF."""
    data = open(path, "rb").read()
    text = data.decode("cp1251" if path.endswith(".ini") else "utf-8")
    return text.replace("\r\n", "\n").split("\n")[:-1] if text.endswith("\n") else \
        text.replace("\r\n", "\n").split("\n")

MARK = re.compile(r"^<!-- (file|excerpt|run): (\S+) -->$")

def blocks(md_path):
    """(kind, argument, block lines, line number) for each fenced block; kind None when unmarked."""
    lines = open(md_path, encoding="utf-8").read().split("\n")
    out, mark, i = [], None, 0
    while i < len(lines):
        m = MARK.match(lines[i])
        if m:
            mark = (m.group(1), m.group(2), i + 1)
        elif lines[i].startswith("```"):
            start = i
            i += 1
            body = []
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            kind, arg, at = mark if mark and mark[2] >= start - 1 else (None, None, start + 1)
            out.append((kind, arg, body, start + 1, lines[start][3:].strip()))
            mark = None
        elif lines[i].strip():
            mark = None
        i += 1
    return out

def matches(expected, actual):
    pattern = ".*".join(re.escape(part) for part in expected.split("…"))
    return re.fullmatch(pattern, actual) is not None

prepared = set()
run_dirs = set()

def run_block(md, at, folder, body):
    if folder == "windows" and not have_windows_stub:
        print("skip: %s:%d needs install.exe" % (md, at))
        return
    cwd = os.path.join(runs, folder)
    if folder not in prepared:
        shutil.copytree(os.path.join(examples, folder), cwd, symlinks=True)
        prepared.add(folder)
    run_dirs.add(folder)
    commands = []
    for line in body:
        if line.startswith("$ "):
            commands.append((line[2:], []))
        elif commands:
            commands[-1][1].append(line)
        else:
            fail("%s:%d: output before any command" % (md, at))
    for command, expected in commands:
        done = subprocess.run(["bash", "-c", command], cwd=cwd, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        actual = done.stdout.decode("utf-8", "replace").split("\n")
        if actual and actual[-1] == "":
            actual.pop()
        where = "%s:%d: %s" % (md, at, command)
        if done.returncode != 0:
            fail("%s: exit status %d\n%s" % (where, done.returncode, "\n".join(actual)))
        elif len(actual) != len(expected) or not all(map(matches, expected, actual)):
            fail("%s: the guide shows\n%s\nthe program printed\n%s"
                 % (where, "\n".join(expected), "\n".join(actual)))
        else:
            ok(where)

for name in sorted(os.listdir(docs)):
    if not name.endswith(".md"):
        continue
    md = "docs/" + name
    for kind, arg, body, at, info in blocks(os.path.join(docs, name)):
        if info == "console" and kind != "run":
            fail("%s:%d: a console block that is not run" % (md, at))
        if kind in ("file", "excerpt"):
            path = os.path.join(examples, arg)
            if not os.path.isfile(path):
                fail("%s:%d: no file docs/examples/%s" % (md, at, arg))
                continue
            lines = shown(path)
            if kind == "file":
                if body == lines:
                    ok("%s:%d shows %s" % (md, at, arg))
                else:
                    fail("%s:%d differs from docs/examples/%s" % (md, at, arg))
            else:
                rest = iter(lines)
                if all(any(line == l for l in rest) for line in body):
                    ok("%s:%d quotes %s" % (md, at, arg))
                else:
                    fail("%s:%d is no excerpt of docs/examples/%s" % (md, at, arg))
        elif kind == "run":
            run_block(md, at, arg, body)
        elif any(line.strip() in ("<cf>", "<start>") for line in body):
            fail("%s:%d: a script that is no file under docs/examples" % (md, at))

if not run_dirs:
    fail("the guide runs no command")
for folder in sorted(os.listdir(examples)):
    if os.path.isdir(os.path.join(examples, folder)) and folder not in run_dirs:
        if folder == "windows" and not have_windows_stub:
            continue
        fail("docs/examples/%s is never run by the guide" % folder)
print("failures: %d" % failures)
PYTHON

while IFS= read -r line; do
  case $line in
    "ok: "*) ok "${line#ok: }" ;;
    "FAIL: "*) fail "${line#FAIL: }" ;;
    "skip: "*) skip "${line#skip: }" ;;
    "failures: "*) ;;
    *) echo "$line" >&2 ;;
  esac
done <"$WORK/result"
grep -q '^failures: ' "$WORK/result" ||
  fail "the guide's checker did not finish: $(tail -5 "$WORK/result")"
finish
