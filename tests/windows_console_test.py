"""Runs windows_console_test.exe in a console window of Wine's own, as a
double-click opens one, with a scrollback: wineconsole on an Xvfb, in a Wine
folder of its own that is made on the first run. The test's results come
back in GoogleTest's JSON report.

Usage: windows_console_test.py WINE WINE-FOLDER TEST.EXE PRANKSHELL.EXE [-- GTEST-OPTION...]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpers"))
import xvfb  # noqa: E402


def main():
    # After "--", GoogleTest's own options, such as --gtest_filter.
    words = sys.argv[1:]
    at = words.index("--") if "--" in words else len(words)
    wine, prefix, test, program = words[:at]
    options = words[at + 1:]
    server = shutil.which("wineserver")
    display, screen = xvfb.start()
    env = {**os.environ, "WINEPREFIX": os.path.abspath(prefix), "WINEDEBUG": "-all",
           "DISPLAY": display}
    try:
        with tempfile.TemporaryDirectory() as folder:
            report = os.path.join(folder, "report.json")
            # Named from the folder it runs in: GoogleTest would take a Unix
            # path for one below the current folder.
            try:
                subprocess.run([wine, "wineconsole", test, "--gtest_output=json:report.json",
                                *options, program], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=240, cwd=folder)
            finally:
                subprocess.run([server, "-k"], env=env, timeout=60)
            if not os.path.exists(report):
                print("windows_console_test wrote no report")
                return 1
            with open(report) as f:
                results = json.load(f)
    finally:
        xvfb.stop(screen)
    failed = 0
    for suite in results["testsuites"]:
        for case in suite["testsuite"]:
            failures = case.get("failures", [])
            failed += bool(failures)
            print(f"{'FAILED' if failures else 'OK'}: {suite['name']}.{case['name']}")
            for failure in failures:
                print(failure["failure"])
    return 1 if failed or not results["tests"] else 0


if __name__ == "__main__":
    sys.exit(main())
