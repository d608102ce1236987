"""The web page's weight, latency and behaviour under a large paste, in
headless Chromium; and its cost at rest, in any of the three engines.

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
- At rest, with the engine's real audio: the CPU time of the whole browser,
  every process and thread of it (and for WebKit the X server it draws
  to), user and system, from /proc, each second, over idle windows: at the
  prompt, against a blank page whose only content is a cursor blinking as
  the PC's does, by a timer, four frames a second, and the focused text
  box that the page needs for on-screen keyboards (every engine spends
  milliseconds on each frame it draws, so that a blink costs tens of them
  a second however it is drawn); after EXIT, against a blank page; and at
  the prompt against the blank page too, reported. WebKit is measured not
  composited (see web_browser.py). Chromium's style recalculations at the
  prompt are reported as well.

Every figure is reported with its goal. With --check, exits 1 if the page's
weight is over its goal, the paste was answered wrong, memory grew past its
goal, or the page at rest spent more than 2 ms a second over what it is
held to: the first three do not depend on how busy the machine is. The
last compares CPU time, not wall time, of pages measured alike in the same
browser one after the other; the least of several windows of each is taken
(a browser's own background work and a busy machine only ever add to a
window, while what the page spends is in every one), and where a round
fails it is measured again, up to three rounds, the best taken. The times
and frame counts do depend on the machine, so they are reported only; that
a reply is drawn in the next frame holds by construction (the page hands a
line to the program in its key's own task), which the browser test checks.

Usage: web_measure.py PAGE NATIVE-PROGRAM [--engine chromium|webkit|firefox] [--check]
Chromium measures everything; another engine the page at rest alone.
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
from web_browser import ENGINES, Browser, cpu_seconds_between, page_rows  # noqa: E402

P = "C:\\>"
BYE = "So long, SUCKER!!!"
PROMPT_OVER = "at rest at the prompt, ms a second over a blank page's cursor and text box"
END_OVER = "at rest after the end, ms a second over a blank page"
GOALS = {
    "page, bytes": 61160,
    "page gzipped, bytes": 26070,
    "start, frames after the key": 1,
    "worst reply, frames after the Enter": 1,
    "longest task in the paste, ms": 200,
    "memory growth after the paste, KiB": 1024,
    # The blink's flips, 3.75 a second; a restyle each frame would be 60.
    "style recalculations a second at rest": 4,
    PROMPT_OVER: 2,
    END_OVER: 2,
    # What a blinking cursor costs the engine: reported, not held.
    "at rest at the prompt, ms a second over a blank page": 2,
}
# Those that --check holds the page to.
CHECKED = ("page, bytes", "page gzipped, bytes", "memory growth after the paste, KiB",
           PROMPT_OVER, END_OVER)
# At rest: each page is left this many seconds after its last key (after
# the start, the engine still compiles the wasm's hot code a while), then
# measured over this many windows of this many seconds, in up to this many
# rounds.
SETTLE_SECONDS = 10
WINDOWS = 4
WINDOW_SECONDS = 10
ROUNDS = 3
BLANK = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>blank</title></head><body></body></html>\n"
# The least a page spends that shows the PC's cursor and takes the text of
# on-screen keyboards and input methods: a blank page with the cursor alone,
# 9 by 2 pixels, flipped every 16 frames at 60 Hz, and a focused text box
# of no size, its caret transparent. Chromium leaves such a caret still;
# WebKit goes on blinking it, and draws for it, twice a second.
BLINKING = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>blinking</title></head>
<body style="background: #000"><div id="cursor" style="position: absolute; left: 8px; top: 22px;
width: 9px; height: 2px; background: #aaa"></div><textarea style="position: fixed; left: 0; top: 0;
width: 0; height: 0; overflow: hidden; padding: 0; border: 0; opacity: 0; font-size: 16px;
caret-color: transparent; caret-animation: manual"></textarea>
<script>const cursor = document.getElementById("cursor");
setInterval(() => { cursor.style.visibility = cursor.style.visibility ? "" : "hidden"; }, 267);
addEventListener("keydown", e => e.preventDefault());
document.querySelector("textarea").focus();
</script></body></html>
"""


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


def at_rest(browser, what, seconds_of=None):
    """The least CPU time a second the browser spent over the windows, and
    each window's."""
    time.sleep(SETTLE_SECONDS)
    figures = []
    for _ in range(WINDOWS):
        before, began = browser.cpu_times(), time.monotonic()
        if seconds_of:
            seconds_of(True)
        time.sleep(WINDOW_SECONDS)
        if seconds_of:
            seconds_of(False)
        after, ended = browser.cpu_times(), time.monotonic()
        figures.append(cpu_seconds_between(before, after) / (ended - began) * 1000)
    print(f"  {what}: {min(figures):.1f} ms a second (windows: "
          f"{', '.join(f'{f:.1f}' for f in figures)})")
    return min(figures)


def rest_round(engine, page, folder):
    """One round: the blinking blank page, the page at the prompt, the page
    after EXIT, the blank page, each measured at rest in the same browser,
    those compared measured one after the other. Chromium's style
    recalculations at the prompt too."""
    blank = pathlib.Path(folder, "blank.html").as_uri()
    blinking = pathlib.Path(folder, "blinking.html").as_uri()
    browser = ENGINES[engine](real_audio=True, **({"composited": False} if engine == "webkit" else {}))
    styles = []

    def count_styles(starting):
        cdp = browser.driver.execute_cdp_cmd
        metrics = {m["name"]: m["value"] for m in cdp("Performance.getMetrics", {})["metrics"]}
        styles.append((metrics["RecalcStyleCount"], metrics["Timestamp"]))

    try:
        browser.open(blinking)
        browser.type("x")
        cursor = at_rest(browser, "a blank page's blinking cursor and focused text box")
        browser.open(pathlib.Path(page).as_uri())
        if engine == "chromium":
            browser.driver.execute_cdp_cmd("Performance.enable", {})
        browser.start()
        prompt = at_rest(browser, "the page at the prompt",
                         count_styles if engine == "chromium" else None)
        browser.type("exit\n")
        browser.wait_for(lambda: BYE in browser.rows(), "the farewell")
        end = at_rest(browser, "the page after the end")
        browser.open(blank)
        browser.type("x")
        empty = at_rest(browser, "a blank page")
    finally:
        browser.close()
    rates = [(b[0] - a[0]) / (b[1] - a[1]) for a, b in zip(styles[::2], styles[1::2])]
    return prompt - cursor, end - empty, prompt - empty, min(rates) if rates else None


def rest(engine, page):
    """The page at rest against the blank pages, in rounds until one is
    within its goals: per figure, the best of the rounds."""
    with tempfile.TemporaryDirectory() as folder:
        for name, text in (("blank.html", BLANK), ("blinking.html", BLINKING)):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        rounds = []
        for number in range(1, ROUNDS + 1):
            print(f"{engine} at rest, round {number}: CPU time of the whole browser")
            rounds.append(rest_round(engine, page, folder))
            prompt, end, _, _ = rounds[-1]
            print(f"  over the blinking cursor at the prompt {prompt:.1f}, over the blank page "
                  f"after the end {end:.1f} ms a second")
            if prompt <= GOALS[PROMPT_OVER] and end <= GOALS[END_OVER]:
                break
    return [min(r[i] for r in rounds) if rounds[0][i] is not None else None for i in range(4)]


def main():
    # Each figure as it comes: the whole takes minutes.
    sys.stdout.reconfigure(line_buffering=True)
    words = sys.argv[1:]
    check = "--check" in words
    engine = "chromium"
    if "--engine" in words:
        engine = words[words.index("--engine") + 1]
        del words[words.index("--engine"):words.index("--engine") + 2]
    page, native = map(os.path.abspath, [w for w in words if w != "--check"][:2])
    figures = {}
    right = True
    if engine == "chromium":
        figures["page, bytes"], figures["page gzipped, bytes"] = weight(page)
        start, frames = latency(page)
        right, longest, growth = paste(page, native)
        figures.update({
            "start, frames after the key": start,
            "worst reply, frames after the Enter": frames,
            "longest task in the paste, ms": longest,
            "memory growth after the paste, KiB": growth,
        })
    prompt, end, over_blank, styles = rest(engine, page)
    figures.update({PROMPT_OVER: prompt, END_OVER: end,
                    "at rest at the prompt, ms a second over a blank page": over_blank})
    if styles is not None:
        figures["style recalculations a second at rest"] = styles
    failed = not right
    print(f"{engine}:")
    for name, goal in GOALS.items():
        if name not in figures:
            continue
        over = figures[name] > goal
        failed |= over and name in CHECKED
        print(f"{name}: {figures[name]:.2f} (goal {goal}){'  OVER' if over else ''}"
              f"{'' if name in CHECKED else '  (reported, not checked)'}")
    return 1 if check and failed else 0


if __name__ == "__main__":
    sys.exit(main())
