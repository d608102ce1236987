"""The tests keep to the build folder they are given: whatever they leave in
the source checkout outside it shows in git status, and is compared before
and after the suite.

Usage: checkout_test.py snapshot|compare SOURCE-DIR BUILD-DIR STATE-FILE
"""
import os
import subprocess
import sys


def status(source, build):
    """git status of the checkout, every file named singly, ignored ones too,
    less what lies in the build folder."""
    out = subprocess.run(["git", "-C", source, "status", "--porcelain", "-z", "--ignored",
                          "--untracked-files=all"],
                         capture_output=True, check=True, timeout=120).stdout.decode()
    inside = os.path.relpath(build, source).replace(os.sep, "/") + "/"
    if inside.startswith("../"):
        inside = None
    return sorted(entry for entry in out.split("\0")
                  if entry and not (inside and entry[3:].startswith(inside)))


def main():
    what, source, build, state = sys.argv[1:]
    source, build = os.path.realpath(source), os.path.realpath(build)
    now = status(source, build)
    if what == "snapshot":
        with open(state, "w") as f:
            f.write("\n".join(now))
        return 0
    with open(state) as f:
        before = set(f.read().split("\n")) - {""}
    new = [entry for entry in now if entry not in before]
    if new:
        print("the tests left these in the checkout, outside " + build + ":")
        print("\n".join(new))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
