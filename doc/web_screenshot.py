"""Remakes doc/web.png: the page in headless Chromium at 960 by 720, with
the README's session typed into it.

Needs Debian's chromium chromium-driver python3-selenium.
Usage: /usr/bin/python3 doc/web_screenshot.py [PAGE [PNG]]
Without a page, build/web/prankshell.html, made by `cmake --workflow
--preset web` if it is not there.
"""
import os
import pathlib
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "helpers"))


def fail(message):
    sys.exit(f"{os.path.basename(__file__)}: {message}")


def said(error):
    """What an error says, without a driver's stack trace."""
    return getattr(error, "msg", None) or str(error) or repr(error)


def page_at(named):
    """The page named, which must be there; without one, the web tree's,
    first made by its workflow if it is missing."""
    if named:
        if not os.path.isfile(named):
            fail(f"no page at {named}")
        return os.path.abspath(named)
    page = os.path.join(ROOT, "build", "web", "prankshell.html")
    if not os.path.isfile(page):
        print(f"{os.path.basename(__file__)}: no {page}; making it: "
              "cmake --workflow --preset web", file=sys.stderr)
        if subprocess.run(["cmake", "--workflow", "--preset", "web"], cwd=ROOT,
                          stdout=sys.stderr).returncode:
            fail("cmake --workflow --preset web failed; see above")
        if not os.path.isfile(page):
            fail(f"cmake --workflow --preset web made no {page}")
    return page


def main():
    missing = [package for package, tool in (("chromium", "chromium"),
                                             ("chromium-driver", "chromedriver"))
               if not shutil.which(tool)]
    try:
        from selenium.common.exceptions import WebDriverException
        from web_browser import Browser
    except ImportError:
        missing.append("python3-selenium (for the python3 this runs with)")
    if missing:
        fail(f"missing {', '.join(missing)}: sudo apt-get install "
             + " ".join(m.split()[0] for m in missing))
    page = page_at(sys.argv[1] if len(sys.argv) > 1 else None)
    picture = os.path.abspath(sys.argv[2] if len(sys.argv) > 2
                              else os.path.join(HERE, "web.png"))
    browser = Browser(extra_args=("--hide-scrollbars",))
    try:
        browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 960, "height": 720, "deviceScaleFactor": 1, "mobile": False})
        browser.open(pathlib.Path(page).as_uri())
        try:
            browser.start()
        except (AssertionError, WebDriverException) as error:
            fail(f"{page} never showed its prompt: {said(error)}")
        for row, line in ((4, "dir"), (7, "ver"), (10, "format c:"), (13, "whoami")):
            browser.type(line + "\n")
            browser.wait_for(lambda: browser.cursor() == (row, 4), "the answer")
        browser.js("return document.fonts.ready")
        # Caught in its lit half.
        browser.js("document.getElementById('cursor').style.visibility = 'visible'")
        browser.next_frame()
        browser.driver.save_screenshot(picture)
    except (AssertionError, RuntimeError, WebDriverException) as error:
        fail(f"{page}: {said(error)}")
    finally:
        browser.close()
    print("wrote " + picture)


if __name__ == "__main__":
    main()
