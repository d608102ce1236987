"""The page in a real browser, one of three engines: Chromium, headless,
driven through Selenium (Browser); WebKitGTK's MiniBrowser through its
WebDriver, WebKitWebDriver, under an Xvfb of its own (WebKit); and Firefox,
headless, through WebDriver BiDi (Firefox). Where the engine lets a script
go before the page's, a stub for Web Audio counts the beeps, and every
breach of the page's Content-Security-Policy is recorded. Each gives the
CPU time of the browser's processes, from /proc.

A browser's start (the driver's, the browser's, the session's) has waits of
its own, bounded, and a start that did not happen is made again, saying so,
up to START_TRIES times in all; what fails once it has started, the page's
part, fails at once.

The programs are looked for on PATH, or named by the settings
PRANKSHELL_CHROMIUM, PRANKSHELL_CHROMEDRIVER, PRANKSHELL_WEBKITWEBDRIVER,
PRANKSHELL_MINIBROWSER and PRANKSHELL_FIREFOX.
"""
import atexit
import collections
import glob
import inspect
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

import harness
import xvfb

# A wait's bound, which only a fault reaches: a pass returns as soon as what
# is waited for shows, and a busy machine may take seconds to show it.
WAIT_SECONDS = 30
# A start's own bound, each try, for a busy machine.
START_SECONDS = 60
START_TRIES = 3


class NotStarted(Exception):
    """The browser, its driver or its session did not start."""


def started(name, start):
    """What start() gives, tried up to START_TRIES times in all while it
    raises NotStarted; each try is to leave nothing of itself behind."""
    for attempt in range(1, START_TRIES + 1):
        try:
            return start()
        except NotStarted as e:
            if attempt == START_TRIES:
                raise AssertionError(f"{name} did not start, {START_TRIES} times: {e}") from None
            sys.stderr.write(f"{name} did not start ({e}); try {attempt + 1} of {START_TRIES}\n")
            sys.stderr.flush()

# Put in before the page's own script, unless the engine is asked for its
# real audio: the beeps are counted, not heard, with the times they are to
# start at and each tone's frequency and times; the audio runs only when
# asked for in a gesture, as a browser's rules say, or when the page resumes
# what it suspended itself. No clock runs it: a tone is over, and its ended
# event comes, only when __ringOut() says that every tone so far has rung.
AUDIO_STUB = """
window.__beeps = 0;
window.__beepTimes = [];
window.__tones = [];
window.AudioContext = class {
    constructor() {
        this.currentTime = 0; this.destination = {}; this.state = "suspended";
        this.rested = false;
        window.__audio = this;
    }
    resume() {
        if (this.state !== "closed" && (navigator.userActivation.isActive || this.rested))
            this.state = "running";
        return Promise.resolve();
    }
    suspend() {
        if (this.state !== "closed") {
            this.state = "suspended";
            this.rested = true;
        }
        return Promise.resolve();
    }
    close() { this.state = "closed"; return Promise.resolve(); }
    createGain() { return { gain: { value: 0 }, connect: node => node }; }
    createOscillator() {
        const tone = { type: "", frequency: { value: 0 }, connect: node => node, onended: null,
                       start(at) { window.__beeps++; window.__beepTimes.push(at);
                                   window.__tones.push(tone); tone.from = at; },
                       stop(at) { tone.to = at; } };
        return tone;
    }
};
window.__ringOut = () => {
    for (const tone of __tones) {
        if (!tone.over) {
            tone.over = true;
            __audio.currentTime = Math.max(__audio.currentTime, tone.to);
            if (tone.onended)
                tone.onended();
        }
    }
};
"""
# And always: the page's audio is kept as __audio; Keyboard Lock's calls are
# recorded; full screen is granted only when asked for in a gesture, and
# refused as many times as __refuseFullscreen says; and every timer of
# setInterval is recorded, with its delay, its callback and whether it was
# cleared.
BEFORE_PAGE = """
if (window.AudioContext) {
    window.AudioContext = class extends window.AudioContext {
        constructor(...args) { super(...args); window.__audio = this; }
    };
}
window.__fullscreen = [];
window.__refuseFullscreen = 0;
window.__violations = [];
document.addEventListener("securitypolicyviolation",
    e => window.__violations.push(e.violatedDirective + " " + e.blockedURI));
window.__locks = [];
if (navigator.keyboard) {
    navigator.keyboard.lock = keys => {
        window.__locks.push(keys === undefined ? "all" : keys);
        return Promise.resolve();
    };
    navigator.keyboard.unlock = () => { window.__locks.push("unlocked"); };
}
Element.prototype.requestFullscreen = function () {
    let granted = navigator.userActivation.isActive;
    if (granted && window.__refuseFullscreen > 0) {
        window.__refuseFullscreen--;
        granted = false;
    }
    window.__fullscreen.push(granted);
    return granted ? Promise.resolve() : Promise.reject(new TypeError("refused"));
};
window.__intervals = [];
(() => {
    const set = window.setInterval;
    const clear = window.clearInterval;
    window.setInterval = (run, delay, ...args) => {
        const id = set(run, delay, ...args);
        __intervals.push({ id, run, delay, cleared: false });
        return id;
    };
    window.clearInterval = id => {
        __intervals.filter(timer => timer.id === id).forEach(timer => { timer.cleared = true; });
        clear(id);
    };
})();
"""


def page_rows(lines, out, prompt="C:\\>"):
    """The 25 rows the page shows once lines have been typed, from out, what
    the program writes for the same lines through a pipe: each line stands
    after its prompt, as the page echoes it; one of 79 bytes or more is read
    in pieces, each after a prompt of its own, but echoed once; a CLS starts
    again from the top. A line that ends the program is followed by what
    it wrote last, the farewell, and no prompt. Rows wrap at 80 and scroll,
    as on a terminal."""
    parts = out.split(prompt)
    answers = iter(parts[1:-1])
    text = " \n"
    for line in lines:
        answer = next(answers, None)
        if answer is None:
            text += prompt + line + "\n" + parts[-1]
            break
        text = answer if line.upper() == "CLS" else text + prompt + line + "\n" + answer
        for _ in range(len(line) // 79):
            text += prompt + next(answers)
    else:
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


def process_times(root, with_root=True):
    """{pid: CPU ticks} of root and each process below it: user and system
    time of all its threads, and of its children it has reaped, from
    /proc."""
    parent, ticks = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # After the name, which may hold blanks and brackets: state, ppid,
        # ..., utime, stime, cutime, cstime as the 12th to 15th.
        fields = stat[stat.rindex(")") + 2:].split()
        parent[int(entry)] = int(fields[1])
        ticks[int(entry)] = sum(int(v) for v in fields[11:15])
    below = {root}
    for pid in sorted(parent):
        # Parents are older than their children, but pids wrap: walk up.
        chain = []
        while pid not in below and pid in parent and pid not in chain:
            chain.append(pid)
            pid = parent[pid]
        if pid in below:
            below.update(chain)
    if not with_root:
        below.discard(root)
    return {pid: ticks[pid] for pid in below if pid in ticks}


def cpu_seconds_between(before, after):
    """The CPU seconds spent between two process_times(): of the processes
    seen in both, and of those born between them."""
    tick = os.sysconf("SC_CLK_TCK")
    return sum(t - before.get(pid, 0) for pid, t in after.items()) / tick


def find(setting, *names):
    path = os.environ.get(setting) or next(filter(None, map(shutil.which, names)), None)
    if not path:
        raise RuntimeError(f"none of {', '.join(names)} on PATH; or set {setting}")
    return path


class Engine:
    """What every engine's driver gives alike, from js(), js_promise() and
    its keys."""

    name = None
    # Whether a script of ours runs before the page's: the audio stub and
    # the record of policy breaches.
    injects = True

    def rows(self):
        """The screen's 25 rows as text, trailing blanks trimmed."""
        text = self.js("return document.getElementById('screen').innerText")
        # WebKit ends the last row with a newline too.
        if text.endswith("\n"):
            text = text[:-1]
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
        self.js_promise("return new Promise(done => requestAnimationFrame(() => setTimeout(done)))")

    def screen(self):
        """The rows and the cursor, as a failure shows them."""
        row, column = self.cursor()
        return f"{harness.show(self.rows())}\n    cursor at row {row + 1}, column {column + 1}"

    def wait_for(self, test, what, seen=None):
        """What test() gives, once it is true; fails with the page's screen,
        or with what seen() shows, if it is not within WAIT_SECONDS."""
        return harness.wait_for(test, what, WAIT_SECONDS, seen=seen or self.screen, every=0.01)

    def type(self, text):
        """Types text as keys: "\\b" is Backspace and "\\n" is Enter."""
        self.keys(text.replace("\b", Keys.BACKSPACE).replace("\n", Keys.ENTER))

    def paste(self, text):
        self.js("const data = new DataTransfer(); data.setData('text/plain', arguments[0]);"
                "document.activeElement.dispatchEvent(new ClipboardEvent('paste',"
                " {clipboardData: data, bubbles: true, cancelable: true}))", text)

    def count_prompts(self):
        """From now on, window.__prompts counts the prompts the program
        writes, one more than the first: each a write of its own, and the
        only writes that leave the cursor in a row's fifth column."""
        self.js("window.__prompts = 1; const drawn = Module.page.drawn;"
                "Module.page.drawn = (row, column) => { if (column === 4) __prompts++;"
                " drawn(row, column); }")

    def beeps(self):
        return self.js("return window.__beeps")

    def violations(self):
        return self.js("return window.__violations")

    def start(self):
        """The first key, which starts the program and is not typed."""
        self.type("x")
        return self.wait_for(lambda: self.rows()[1] == "C:\\>" and self.cursor() == (1, 4)
                             and self.rows(), "first prompt")


class _Selenium(Engine):
    """What a driver through Selenium gives: Chromium's and WebKit's."""

    def cpu_times(self):
        """process_times() of the browser: every process its driver started,
        less the driver."""
        return process_times(self.driver.service.process.pid, with_root=False)

    def open(self, url):
        self.driver.get(url)
        self.wait_for(lambda: self.js("return document.readyState") == "complete", "the page")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def js_promise(self, script, *args):
        """Runs script, whose result is a promise, and returns what it gives."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "Promise.resolve((function () {" + script + "}).apply(null,"
            " [...arguments].slice(0, -1))).then(done)", *args)

    def keys(self, *keys):
        """Presses each key of Selenium's Keys in turn."""
        ActionChains(self.driver).send_keys(*keys).perform()

    def ctrl(self, key):
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys(key).key_up(Keys.CONTROL) \
            .perform()


class Browser(_Selenium):
    name = "chromium"

    def __init__(self, phone=False, extra_args=(), prefs=None, real_audio=False):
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
        driver = find("PRANKSHELL_CHROMEDRIVER", "chromedriver")

        def start():
            # Selenium bounds the driver's start, and the driver Chromium's.
            try:
                return webdriver.Chrome(service=Service(driver), options=options)
            except WebDriverException as e:
                # A fresh profile for the next try, free of this one's locks.
                shutil.rmtree(self.profile.name)
                os.mkdir(self.profile.name)
                raise NotStarted(str(e).strip()) from None
        try:
            self.driver = started("Chromium", start)
        except BaseException:
            self.profile.cleanup()
            raise
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": BEFORE_PAGE + ("" if real_audio else AUDIO_STUB)})

    def close(self):
        self.driver.quit()
        self.profile.cleanup()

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


class _Display:
    """One Xvfb for the WebKit windows of this process."""

    name = None
    server = None

    @classmethod
    def get(cls):
        if cls.name is None:
            cls.name, cls.server = xvfb.start()
            atexit.register(xvfb.stop, cls.server)
        return cls.name


class WebKit(_Selenium):
    """WebKitGTK's MiniBrowser in a window of an Xvfb, with no window
    manager. Its driver runs no script before the page's, so there is no
    audio stub and no record of policy breaches inside the page; nor does it
    show requests or the console."""

    name = "webkit"
    injects = False

    def __init__(self, composited=True, **_):
        from selenium.webdriver.webkitgtk.options import Options
        from selenium.webdriver.webkitgtk.webdriver import WebDriver
        options = Options()
        found = glob.glob("/usr/lib/*/webkit2gtk-4.*/MiniBrowser")
        options.binary_location = os.environ.get("PRANKSHELL_MINIBROWSER") or (
            sorted(found)[-1] if found else find("PRANKSHELL_MINIBROWSER", "MiniBrowser"))
        options.add_argument("--automation")
        # MiniBrowser, a browser for testing, takes an "f" in full screen
        # for its own key (it drops it, and leaves full screen): the page
        # is tried with full screen refused, which it must bear anyway.
        options.add_argument("--enable-fullscreen=false")
        os.environ["DISPLAY"] = _Display.get()
        # Not composited, it paints what changed itself; composited, it draws
        # each frame through OpenGL, here Mesa's on the CPU, with a GPU's
        # work: some 25 ms a frame, the same however little changed.
        if composited:
            os.environ.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)
        else:
            os.environ["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
        driver = find("PRANKSHELL_WEBKITWEBDRIVER", "WebKitWebDriver")
        # Selenium 4.10 and later take the driver as a Service; the older
        # WebKitGTK driver takes its path, and has no service argument.
        def start():
            try:
                if "service" in inspect.signature(WebDriver).parameters:
                    from selenium.webdriver.webkitgtk.service import Service as WebKitService
                    return WebDriver(options=options,
                                     service=WebKitService(executable_path=driver))
                return WebDriver(executable_path=driver, options=options)
            except WebDriverException as e:
                raise NotStarted(str(e).strip()) from None
        self.driver = started("WebKit", start)

    def close(self):
        self.driver.quit()


class Firefox(Engine):
    """Firefox, headless, driven through WebDriver BiDi over a WebSocket:
    its preload scripts go before the page's, and its events show every
    request and every console message."""

    name = "firefox"

    def __init__(self, real_audio=False, **_):
        self.real_audio = real_audio
        started("Firefox", self.launch)

    def launch(self):
        """Firefox with a fresh profile, and a session of its WebDriver
        BiDi; or NotStarted, with nothing left behind."""
        self.profile = tempfile.TemporaryDirectory()
        with open(os.path.join(self.profile.name, "user.js"), "w") as f:
            # Nothing of its own over the network.
            for pref, value in (("app.update.disabledForTesting", "true"),
                                ("browser.shell.checkDefaultBrowser", "false"),
                                ("datareporting.policy.dataSubmissionEnabled", "false"),
                                ("network.captive-portal-service.enabled", "false"),
                                ("network.connectivity-service.enabled", "false"),
                                ("browser.safebrowsing.malware.enabled", "false"),
                                ("browser.safebrowsing.phishing.enabled", "false"),
                                ("extensions.update.enabled", "false"),
                                ("toolkit.telemetry.reportingpolicy.firstRun", "false")):
                f.write(f'user_pref("{pref}", {value});\n')
            # Where there is no sound device, as on a server, its audio would
            # never start: a device of its own stands in.
            if self.real_audio:
                f.write('user_pref("media.cubeb.force_mock_context", true);\n')
        self.socket = None
        self.process = subprocess.Popen(
            [find("PRANKSHELL_FIREFOX", "firefox-esr", "firefox"), "--headless", "--no-remote",
             "--profile", self.profile.name, "--remote-debugging-port", "0", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            text=True)
        try:
            self.connect()
        except BaseException:
            # No Firefox left behind when it could not be driven.
            if self.socket:
                self.socket.close()
            self.process.kill()
            self.process.wait()
            self.profile.cleanup()
            raise

    def connect(self):
        import websocket
        # Its chatter read as it comes, so that it never fills the pipe, and
        # its last lines kept to show if the start fails.
        said, address = collections.deque(maxlen=20), []

        def read():
            for line in self.process.stderr:
                said.append(line.rstrip())
                found = not address and re.search(r"WebDriver BiDi listening on (ws://\S+)", line)
                if found:
                    address.append(found.group(1))
        threading.Thread(target=read, daemon=True).start()
        try:
            harness.wait_for(lambda: address, "WebDriver BiDi from Firefox", START_SECONDS,
                             seen=lambda: "\n".join(said),
                             running=lambda: self.process.poll() is None)
        except AssertionError as e:
            status = self.process.poll()
            raise NotStarted(str(e) if status is None else f"it ended, status {status}; it said:\n"
                             + "\n".join(said)) from None
        try:
            # With no Origin: Firefox refuses connections that say they come
            # from a page.
            self.socket = websocket.create_connection(address[0] + "/session",
                                                      timeout=START_SECONDS,
                                                      suppress_origin=True)
            self.sent = 0
            self.events = []
            self.send("session.new", capabilities={})
        except (OSError, RuntimeError, websocket.WebSocketException) as e:
            raise NotStarted(f"its session at {address[0]}: {e!r}") from None
        self.socket.settimeout(30)
        self.context = self.send("browsingContext.getTree")["contexts"][0]["context"]
        self.send("session.subscribe", events=["log.entryAdded", "network.beforeRequestSent"])
        self.send("script.addPreloadScript", functionDeclaration="() => {" + BEFORE_PAGE
                  + ("" if self.real_audio else AUDIO_STUB) + "}")

    def send(self, method, **params):
        self.sent += 1
        self.socket.send(json.dumps({"id": self.sent, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("type") == "event":
                self.events.append(message)
            elif message.get("id") == self.sent:
                if message.get("type") == "error":
                    raise RuntimeError(f"{method}: {message.get('message')}")
                return message["result"]

    def close(self):
        try:
            self.send("session.end")
        except Exception:
            pass
        self.socket.close()
        self.process.terminate()
        self.process.wait()
        self.profile.cleanup()

    def open(self, url):
        self.send("browsingContext.navigate", context=self.context, url=url, wait="complete")

    @staticmethod
    def local(value):
        if value is None:
            return {"type": "null"}
        if isinstance(value, bool):
            return {"type": "boolean", "value": value}
        if isinstance(value, (int, float)):
            return {"type": "number", "value": value}
        if isinstance(value, str):
            return {"type": "string", "value": value}
        return {"type": "array", "value": [Firefox.local(v) for v in value]}

    @staticmethod
    def remote(value):
        kind = value["type"]
        if kind in ("undefined", "null"):
            return None
        if kind in ("string", "number", "boolean"):
            return value["value"]
        if kind == "array":
            return [Firefox.remote(v) for v in value["value"]]
        if kind == "object":
            return {k if isinstance(k, str) else Firefox.remote(k): Firefox.remote(v)
                    for k, v in value["value"]}
        return value.get("value")

    def call(self, script, args, promise):
        done = self.send("script.callFunction", functionDeclaration="function () {" + script + "}",
                         arguments=[self.local(a) for a in args], awaitPromise=promise,
                         target={"context": self.context}, resultOwnership="none")
        if done["type"] == "exception":
            raise RuntimeError(done["exceptionDetails"]["text"])
        return self.remote(done["result"])

    def js(self, script, *args):
        return self.call(script, args, False)

    def js_promise(self, script, *args):
        return self.call(script, args, True)

    def press(self, actions):
        self.send("input.performActions", context=self.context,
                  actions=[{"type": "key", "id": "keyboard", "actions": actions}])

    def keys(self, *keys):
        self.press([{"type": kind, "value": key} for text in keys for key in text
                    for kind in ("keyDown", "keyUp")])

    def ctrl(self, key):
        self.press([{"type": "keyDown", "value": Keys.CONTROL}, {"type": "keyDown", "value": key},
                    {"type": "keyUp", "value": key}, {"type": "keyUp", "value": Keys.CONTROL}])

    def cpu_times(self):
        return process_times(self.process.pid)

    def console_messages(self):
        self.js("return 0")
        return [e["params"] for e in self.events if e["method"] == "log.entryAdded"]

    def requests(self, page):
        """Every address asked for while on page, less data: addresses."""
        self.js("return 0")
        return [e["params"]["request"]["url"] for e in self.events
                if e["method"] == "network.beforeRequestSent"
                and not e["params"]["request"]["url"].startswith("data:")]


ENGINES = {"chromium": Browser, "webkit": WebKit, "firefox": Firefox}
