"""The page in a real browser: Chromium, headless, driven through Selenium,
with a stub for Web Audio that counts the beeps and a record of every request
and every breach of the page's Content-Security-Policy.

Chromium and its driver are looked for on PATH, or named by the settings
PRANKSHELL_CHROMIUM and PRANKSHELL_CHROMEDRIVER.
"""
import json
import os
import shutil
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

WAIT_SECONDS = 10

# Put in before the page's own script: the beeps are counted, not heard, with
# the times they are to start at; the audio runs, and full screen is granted,
# only when asked for in a gesture, as a browser's rules say, and full screen
# is refused as many times as __refuseFullscreen says.
BEFORE_PAGE = """
window.__beeps = 0;
window.__beepTimes = [];
window.__fullscreen = [];
window.__refuseFullscreen = 0;
window.__violations = [];
document.addEventListener("securitypolicyviolation",
    e => window.__violations.push(e.violatedDirective + " " + e.blockedURI));
window.AudioContext = class {
    constructor() {
        this.currentTime = 0; this.destination = {}; this.state = "suspended";
        window.__audio = this;
    }
    resume() {
        if (navigator.userActivation.isActive)
            this.state = "running";
        return Promise.resolve();
    }
    createGain() { return { gain: { value: 0 }, connect: node => node }; }
    createOscillator() {
        return { type: "", frequency: { value: 0 }, connect: node => node,
                 start(at) { window.__beeps++; window.__beepTimes.push(at); }, stop() {} };
    }
};
Element.prototype.requestFullscreen = function () {
    let granted = navigator.userActivation.isActive;
    if (granted && window.__refuseFullscreen > 0) {
        window.__refuseFullscreen--;
        granted = false;
    }
    window.__fullscreen.push(granted);
    return granted ? Promise.resolve() : Promise.reject(new TypeError("refused"));
};
"""


def page_rows(lines, out, prompt="C:\\>"):
    """The 25 rows the page shows once lines have been typed, from out, what
    the program writes for the same lines through a pipe: each line stands
    after its prompt, as the page echoes it; one of 79 bytes or more is read
    in pieces, each after a prompt of its own, but echoed once; a CLS starts
    again from the top. Rows wrap at 80 and scroll, as on a terminal."""
    answers = iter(out.split(prompt)[1:-1])
    text = " \n"
    for line in lines:
        answer = next(answers)
        text = answer if line.upper() == "CLS" else text + prompt + line + "\n" + answer
        for _ in range(len(line) // 79):
            text += prompt + next(answers)
    text += prompt
    rows, pending = [[]], False
    for ch in text:
        if ch == "\n" or pending:
            rows.append([])
            pending = False
            if ch == "\n":
                continue
        rows[-1].append(ch)
        pending = len(rows[-1]) == 80
    last = ["".join(row).rstrip() for row in rows[-25:]]
    return last + [""] * (25 - len(last))


def find(setting, *names):
    path = os.environ.get(setting) or next(filter(None, map(shutil.which, names)), None)
    if not path:
        raise RuntimeError(f"none of {', '.join(names)} on PATH; or set {setting}")
    return path


class Browser:
    def __init__(self, phone=False, extra_args=(), prefs=None):
        self.profile = tempfile.TemporaryDirectory()
        options = webdriver.ChromeOptions()
        options.binary_location = find("PRANKSHELL_CHROMIUM", "chromium", "chromium-browser",
                                       "google-chrome")
        for arg in ("--headless=new", "--disable-gpu", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--disable-quic", "--window-size=1024,768",
                    "--user-data-dir=" + self.profile.name, *extra_args):
            options.add_argument(arg)
        # Chromium will not start as root with its sandbox.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        if prefs:
            options.add_experimental_option("prefs", prefs)
        if phone:
            options.add_experimental_option("mobileEmulation", {
                "deviceMetrics": {"width": 390, "height": 844, "pixelRatio": 3, "touch": True},
                "userAgent": "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 "
                             "(KHTML, like Gecko) Chrome/156.0 Mobile Safari/537.36"})
        service = Service(find("PRANKSHELL_CHROMEDRIVER", "chromedriver"))
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                    {"source": BEFORE_PAGE})

    def close(self):
        self.driver.quit()
        self.profile.cleanup()

    def open(self, url):
        self.driver.get(url)
        self.wait_for(lambda: self.js("return document.readyState") == "complete", "the page")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def rows(self):
        """The screen's 25 rows as text, trailing blanks trimmed."""
        text = self.js("return document.getElementById('screen').innerText")
        rows = [row.rstrip(" \u00a0") for row in text.split("\n")]
        assert len(rows) == 25, rows
        return rows

    def cursor(self):
        """(row, column) of the cursor, from where it is drawn."""
        x, y = self.js("const m = new DOMMatrix(getComputedStyle("
                       "document.getElementById('cursor')).transform); return [m.e, m.f]")
        return round(y / 16), round(x / 9)

    def next_frame(self):
        """Waits until the next animation frame has been painted."""
        self.driver.execute_async_script(
            "const done = arguments[0]; requestAnimationFrame(() => setTimeout(done, 0))")

    def wait_for(self, test, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            value = test()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what} after {WAIT_SECONDS} s")
            time.sleep(0.01)

    def type(self, text):
        """Types text as keys: "\\b" is Backspace and "\\n" is Enter."""
        keys = text.replace("\b", Keys.BACKSPACE).replace("\n", Keys.ENTER)
        ActionChains(self.driver).send_keys(keys).perform()

    def keys(self, *keys):
        """Presses each key of Selenium's Keys in turn."""
        ActionChains(self.driver).send_keys(*keys).perform()

    def ctrl(self, key):
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys(key).key_up(Keys.CONTROL) \
            .perform()

    def paste(self, text):
        self.js("const data = new DataTransfer(); data.setData('text/plain', arguments[0]);"
                "document.activeElement.dispatchEvent(new ClipboardEvent('paste',"
                " {clipboardData: data, bubbles: true, cancelable: true}))", text)

    def beeps(self):
        return self.js("return window.__beeps")

    def violations(self):
        return self.js("return window.__violations")

    def console_messages(self):
        return [entry for entry in self.driver.get_log("browser")]

    def requests(self, page):
        """Every address asked for by the page at address page, or for it,
        less data: addresses, which are inside it; not those of the
        browser's own pages."""
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            params = message["params"]
            if (message["method"] == "Network.requestWillBeSent"
                    and params.get("documentURL") == page
                    and not params["request"]["url"].startswith("data:")):
                urls.append(params["request"]["url"])
        return urls

    def start(self):
        """The first key, which starts the program and is not typed."""
        self.type("x")
        return self.wait_for(lambda: self.rows()[1] == "C:\\>" and self.cursor() == (1, 4)
                             and self.rows(), "first prompt")
