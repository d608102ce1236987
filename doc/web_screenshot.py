"""Remakes doc/web.png: the page in headless Chromium at 960 by 720, with
the README's session typed into it.

Needs Debian's chromium chromium-driver python3-selenium.
Usage: /usr/bin/python3 doc/web_screenshot.py [PAGE [PNG]]
"""
import os
import pathlib
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "helpers"))
from web_browser import Browser  # noqa: E402


def main():
    page = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                           else os.path.join(HERE, "..", "build", "web", "prankshell.html"))
    picture = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "web.png")
    browser = Browser(extra_args=("--hide-scrollbars",))
    try:
        browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 960, "height": 720, "deviceScaleFactor": 1, "mobile": False})
        browser.open(pathlib.Path(page).as_uri())
        browser.start()
        for row, line in ((4, "dir"), (7, "ver"), (10, "format c:"), (13, "whoami")):
            browser.type(line + "\n")
            browser.wait_for(lambda: browser.cursor() == (row, 4), "the answer")
        browser.js("return document.fonts.ready")
        # Caught in its lit half.
        browser.js("document.getElementById('cursor').style.visibility = 'visible'")
        browser.next_frame()
        browser.driver.save_screenshot(picture)
    finally:
        browser.close()
    print("wrote " + picture)


if __name__ == "__main__":
    main()
