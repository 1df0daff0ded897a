#!/usr/bin/env python3
"""A check that cannot fail: `COND && ok WHAT` with no failure branch says nothing when COND is
false (set -e ignores a failure on the left of &&), so the script passes without having checked.
Every `&& ok` in the end-to-end scripts must be followed by `|| fail ...` (or `|| { ... fail ...; }`)
in the same command, unless COND is one command, or an && chain of commands, each of which records
its own failure (SELF_FAILING).

Usage: checks_lint.py FILE...; prints FILE:LINE: TEXT for each offender and exits 1 if any.
"""
import re
import sys

# Commands that call fail themselves when they do not hold, so `CMD && ok WHAT` loses nothing.
SELF_FAILING = {"run_expect", "run_setup", "wmk", "expect_rc", "expect_failure", "check"}

CONTINUED = re.compile(r"(&&|\|\||\||\\)\s*$")
AND_OK = re.compile(r"&&\s*ok\b")
FAIL_BRANCH = re.compile(r"\|\|\s*(\{[^}]*\b)?fail\b", re.S)
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=\S*$")


def logical_lines(text):
    """(first line number, text) of each command, continuation lines joined."""
    start, parts = None, []
    for number, line in enumerate(text.splitlines(), 1):
        if not parts and line.lstrip().startswith("#"):
            continue
        if start is None:
            start = number
        parts.append(line.rstrip())
        if not CONTINUED.search(line.rstrip()):
            yield start, "\n".join(parts)
            start, parts = None, []
    if parts:
        yield start, "\n".join(parts)


def first_command(command):
    """The name of the command that a `... && ok` list starts with: past `if`, `!`, `(` and
    variable assignments."""
    words = command.replace("(", " ").split()
    while words and (words[0] in ("if", "!", "then", "do", "elif", "while") or ASSIGNMENT.match(words[0])):
        words.pop(0)
    return words[0] if words else ""


def offenders(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        text = f.read()
    found = []
    for number, command in logical_lines(text):
        for match in AND_OK.finditer(command):
            before = command[: match.start()]
            # The list this `&& ok` ends: from the last `;` or newline-free `then`/`do` before it.
            head = re.split(r";\s*|\bthen\b|\bdo\b", before)[-1]
            if all(first_command(part) in SELF_FAILING for part in head.split("&&")):
                continue
            if not FAIL_BRANCH.search(command[match.end():]):
                found.append((number, command.splitlines()[0].strip()))
    return found


def main(paths):
    bad = 0
    for path in paths:
        for number, line in offenders(path):
            print(f"{path}:{number}: `&& ok` without `|| fail`: {line}")
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
