"""The tests keep to the build folder they are given (for a nested tree, the
tree it is nested in): whatever they leave in the source checkout outside it
shows in git status, and is compared before and after the suite.

Usage: checkout_test.py snapshot|compare SOURCE-DIR BUILD-DIR STATE-FILE
"""
import os
import subprocess
import sys


def outermost_tree(source, build):
    """The build folder, or the tree it is nested in: a nested tree's tests
    may run beside the other trees' that its outer tree holds, whose files
    come and go as they run."""
    outer, folder = build, build
    while os.path.dirname(folder) != folder and folder.startswith(source + os.sep):
        if os.path.exists(os.path.join(folder, "CMakeCache.txt")):
            outer = folder
        folder = os.path.dirname(folder)
    return outer


def status(source, build):
    """git status of the checkout, every file named singly, ignored ones too,
    less what lies in the build folder, or in the tree it is nested in."""
    build = outermost_tree(source, build)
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
        print(f"the tests left these in the checkout, outside {outermost_tree(source, build)}:")
        print("\n".join(new))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
