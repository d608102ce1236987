"""The web page's weight, latency and behaviour under a large paste, in
headless Chromium.

- Weight: the whole page, as it is and gzipped (level 9), and each part
  alone: the wasm, the script, the font, the style and the rest of the HTML.
- Latency over 100 lines: from the start key to the prompt drawn, and from
  each Enter to its reply drawn, both as the time of the animation frame
  that draws them less the time of the key's event; and how many frames
  began in between, the drawing one included. A frame waited for is up to
  16.7 ms, so the goal is that one: the next.
- A paste of 1 MiB of mixed lines: every line answered (prompts counted),
  the final rows as the same lines through the native program give them, no
  task of 200 ms or more (Long Tasks API), and the JS heap and the wasm
  memory the same afterwards, after a collection, within 1 MiB.
- Idle at the prompt for 30 s, and a blank page for 30 s in the same run:
  style recalculations and main-thread time (the renderer's task time) each
  second, from Chromium's Performance metrics.

Every figure is reported with its goal. With --check, exits 1 if the page's
weight is over its goal, the paste was answered wrong, memory grew past its
goal, or the idle page's main thread ran more than 2 ms a second over the
blank page's: the first three do not depend on how busy the machine is, and
the last is a difference between two pages measured alike, against a goal
some ten times the difference found (a blinking timer's or caret's would be
2 to 7 ms a second). The times and frame counts do depend on it, so they are
reported only; that a reply is drawn in the next frame holds by construction
(the page hands a line to the program in its key's own task), which the
browser test checks.
Usage: web_measure.py PAGE NATIVE-PROGRAM [--check]
"""
import base64
import gzip
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "helpers"))
sys.path.insert(0, HERE)
import harness  # noqa: E402
from measure import MIX  # noqa: E402
from web_browser import Browser, page_rows  # noqa: E402

P = "C:\\>"
GOALS = {
    "page, bytes": 61160,
    "page gzipped, bytes": 26070,
    "start, frames after the key": 1,
    "worst reply, frames after the Enter": 1,
    "longest task in the paste, ms": 200,
    "memory growth after the paste, KiB": 1024,
    # The cursor blinks on the compositor: no restyle at all.
    "idle style recalculations a second": 1,
    "idle main-thread ms a second over a blank page's": 2,
}
# How long each page is left idle to measure it.
IDLE_SECONDS = 30
# Those that --check holds the page to.
CHECKED = ("page, bytes", "page gzipped, bytes", "memory growth after the paste, KiB",
           "idle main-thread ms a second over a blank page's")
BLANK = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>blank</title></head><body></body></html>\n"

# Put in before the page's script: when each key's event came, and when the
# screen's text changed, which it does only in an animation frame.
TIMING = """
window.__keys = []; window.__draws = []; window.__tasks = []; window.__frames = [];
requestAnimationFrame(function tick() { __frames.push(performance.now()); requestAnimationFrame(tick); });
addEventListener("keydown", e => __keys.push([e.key, e.timeStamp]), true);
new PerformanceObserver(list => list.getEntries().forEach(t => __tasks.push(t.duration)))
    .observe({ type: "longtask", buffered: true });
addEventListener("DOMContentLoaded", () => new MutationObserver(() =>
    __draws.push(performance.now())).observe(document.getElementById("screen"),
    { childList: true, subtree: true, characterData: true }));
"""


def gz(data):
    return len(gzip.compress(data, compresslevel=9, mtime=0))


def weight(page):
    with open(page, "rb") as f:
        html = f.read()
    style = re.search(rb"<style>(.*?)</style>", html, re.S).group(1)
    script = re.search(rb"<script>(.*?)</script>", html, re.S).group(1)
    font = re.search(rb"base64,([A-Za-z0-9+/=]+)", style).group(1)
    wasm = re.search(rb'const WASM = "([A-Za-z0-9+/=]+)"', script).group(1)
    parts = {
        "wasm": wasm,
        "script": script.replace(wasm, b""),
        "font": font,
        "style": style.replace(font, b""),
        "html": html.replace(style, b"").replace(script, b""),
    }
    print(f"page: {len(html)} bytes, {gz(html)} gzipped ({gz(html) / 1024:.1f} KiB)")
    for name, data in parts.items():
        raw = len(base64.b64decode(data)) if name in ("wasm", "font") else len(data)
        print(f"  {name}: {raw} bytes{' (before base64)' if name in ('wasm', 'font') else ''}, "
              f"{len(data)} in the page, {gz(data)} gzipped alone")
    return len(html), gz(html)


def latency(page):
    browser = Browser()
    try:
        browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": TIMING})
        browser.open(pathlib.Path(page).as_uri())
        browser.start()
        start_key = browser.js("return __keys[0][1]")
        start_drawn = browser.js("return __draws.find(t => t >= arguments[0])", start_key)
        start = start_drawn - start_key
        start_frames = browser.js("return __frames.filter(t => t > arguments[0]"
                                  " && t <= arguments[1]).length", start_key, start_drawn)
        replies = []
        # How many animation frames began between each Enter and the drawing
        # of its reply, that one included.
        frames = []
        for i in range(100):
            line = MIX[i % len(MIX)]
            keys = browser.js("return __keys.length")
            browser.type(line + "\n")
            # The Enter's own draw: echoes of the keys before it may be drawn
            # first.
            enter, drawn = browser.wait_for(lambda: browser.js(
                "const n = arguments[0]; if (__keys.length < n) return null;"
                "const enter = __keys[n - 1][1];"
                "const drawn = __draws.find(t => t >= enter);"
                "return drawn === undefined ? null : [enter, drawn]", keys + len(line) + 1),
                "the reply")
            replies.append(drawn - enter)
            frames.append(browser.js("return __frames.filter(t => t > arguments[0]"
                                     " && t <= arguments[1]).length", enter, drawn))
    finally:
        browser.close()
    print(f"start key to prompt drawn: {start:.1f} ms, in frame {start_frames} after the key")
    print(f"Enter to reply drawn, 100 lines: median {statistics.median(replies):.1f} ms, "
          f"worst {max(replies):.1f} ms; drawn in frame {min(frames)} to {max(frames)} "
          "after the Enter")
    return start_frames, max(frames)


def paste(page, native):
    lines = []
    size = 0
    while size < 1 << 20:
        line = MIX[len(lines) % len(MIX)]
        if line.strip().upper() == "EXIT":
            line = "exit now"
        lines.append(line)
        size += len(line) + 1
    typed = "".join(line + "\n" for line in lines)
    out = subprocess.run([native], input=typed.encode(), capture_output=True,
                         timeout=60).stdout.decode()
    prompts = out.count(P)
    expected = page_rows(lines, out)

    browser = Browser(extra_args=("--enable-precise-memory-info", "--js-flags=--expose-gc"))
    try:
        browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": TIMING})
        browser.open(pathlib.Path(page).as_uri())
        browser.start()
        browser.count_prompts()
        memory = ("gc(); return performance.memory.usedJSHeapSize"
                  " + wasmMemory.buffer.byteLength")
        before = browser.js(memory)
        began = time.monotonic()
        # Made inside the page, so that nothing but the page can hold it.
        browser.js("const [mix, count] = arguments; let text = '';"
                   "for (let i = 0; i < count; i++) text += mix[i % mix.length] + '\\n';"
                   "const data = new DataTransfer(); data.setData('text/plain', text);"
                   "document.activeElement.dispatchEvent(new ClipboardEvent('paste',"
                   " {clipboardData: data, bubbles: true, cancelable: true}))",
                   [line if line.strip().upper() != "EXIT" else "exit now" for line in MIX],
                   len(lines))
        try:
            harness.wait_for(lambda: browser.js("return __prompts") >= prompts,
                             "answer to every line of the paste", 120, seen=browser.screen,
                             every=0.05)
        except AssertionError as e:
            print(e)
        took = time.monotonic() - began
        browser.next_frame()
        rows = browser.rows()
        counted = browser.js("return __prompts")
        longest = max(browser.js("return __tasks") or [0])
        browser.next_frame()
        after = browser.js(memory)
    finally:
        browser.close()
    if rows != expected:
        print("final rows, against the native program's:", harness.first_difference(rows, expected))
    print(f"paste of {size} bytes, {len(lines)} lines: answered in {took:.1f} s; "
          f"{counted} prompts of {prompts}; final rows "
          f"{'as expected' if rows == expected else 'WRONG'}")
    print(f"  longest task: {longest:.0f} ms; JS heap and wasm memory: {before} bytes before, "
          f"{after} after")
    return counted == prompts and rows == expected, longest, (after - before) / 1024


def idle(page, blank=False):
    """Style recalculations and main-thread time of the page, each second it
    stands idle at the prompt, from Chromium's own counts; or of a blank
    page, after a key as well."""
    browser = Browser()
    try:
        browser.open(pathlib.Path(page).as_uri())
        if blank:
            browser.type("x")
        else:
            browser.start()
        cdp = browser.driver.execute_cdp_cmd
        cdp("Performance.enable", {})

        def metrics():
            return {m["name"]: m["value"] for m in cdp("Performance.getMetrics", {})["metrics"]}

        before = metrics()
        time.sleep(IDLE_SECONDS)
        after = metrics()
    finally:
        browser.close()
    seconds = after["Timestamp"] - before["Timestamp"]
    styles = (after["RecalcStyleCount"] - before["RecalcStyleCount"]) / seconds
    busy = (after["TaskDuration"] - before["TaskDuration"]) / seconds * 1000
    print(f"idle {'blank page' if blank else 'at the prompt'}, {seconds:.1f} s: "
          f"{styles:.2f} style recalculations and {busy:.2f} ms of main-thread tasks a second")
    return styles, busy


def main():
    page, native = map(os.path.abspath, sys.argv[1:3])
    check = "--check" in sys.argv[3:]
    size, gzipped = weight(page)
    with tempfile.TemporaryDirectory() as folder:
        blank = os.path.join(folder, "blank.html")
        with open(blank, "w", encoding="utf-8") as f:
            f.write(BLANK)
        _, blank_busy = idle(blank, blank=True)
    styles, busy = idle(page)
    start, frames = latency(page)
    right, longest, growth = paste(page, native)
    figures = {
        "page, bytes": size,
        "page gzipped, bytes": gzipped,
        "start, frames after the key": start,
        "worst reply, frames after the Enter": frames,
        "longest task in the paste, ms": longest,
        "memory growth after the paste, KiB": growth,
        "idle style recalculations a second": styles,
        "idle main-thread ms a second over a blank page's": busy - blank_busy,
    }
    failed = not right
    for name, goal in GOALS.items():
        over = figures[name] > goal
        failed |= over and name in CHECKED
        print(f"{name}: {figures[name]:.2f} (goal {goal}){'  OVER' if over else ''}"
              f"{'' if name in CHECKED else '  (reported, not checked)'}")
    return 1 if check and failed else 0


if __name__ == "__main__":
    sys.exit(main())
