"""Makes the one self-contained page: the template with its style, the
screen's font cut down to code page 437, the page's script (its parts in
page/, joined in the order of PARTS into page/script.js), and the program's
script and wasm, all inline, under a Content-Security-Policy that allows
them by hash and nothing else.

Usage: make_page.py VERSION FONT PROGRAM-JS PROGRAM-WASM OUT-HTML
Also writes OUT-HTML's pieces beside it (font.woff2 and the page's script),
for the weight figures.
"""
import base64
import hashlib
import io
import json
import os
import sys

from fontTools import subset

HERE = os.path.dirname(os.path.abspath(__file__))
# The console's pieces, code page 437 among them; no .pyc in the checkout.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(HERE))
from code_page import code_page  # noqa: E402
# The page's script in parts, each in page/ and saying what it is in its
# first lines. Each part's own code, run as the page loads, uses only its
# own names and CP437; the order is fixed so that the page is the same bytes, and its
# hash the same, from build to build.
PARTS = ("keys.js", "paste.js", "start.js", "fit.js", "screen.js", "bell.js")


def read(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return f.read()


def cut_font(path, chars):
    options = subset.Options()
    options.flavor = "woff2"
    options.hinting = False
    options.layout_features = []
    options.drop_tables += ["FFTM"]
    # The copyright, licence and its address stay with the font.
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    font = subset.load_font(path, options)
    cutter = subset.Subsetter(options)
    cutter.populate(unicodes={ord(c) for c in chars})
    cutter.subset(font)
    out = io.BytesIO()
    subset.save_font(font, out, options)
    return out.getvalue()


def fill(template, **parts):
    """Puts each part where its @NAME@ stands, once each."""
    for name, text in parts.items():
        marker = f"@{name}@"
        assert template.count(marker) == 1, marker
        before, after = template.split(marker)
        template = before + text + after
    return template


def without_comments(text):
    """The script without its lines of comment alone, which say nothing to
    a browser and would be a tenth of the page's weight. The parts have no
    string that spans lines, so a line that starts with // is a comment."""
    return "".join(line for line in text.splitlines(keepends=True)
                   if not line.lstrip().startswith("//"))


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def main():
    version, font_path, program_js, program_wasm, out = sys.argv[1:]
    chars = code_page()
    page_js = "const CP437 = " + json.dumps(chars) + ";\n" + without_comments(fill(
        read("page/script.js"), PARTS="\n".join(read("page/" + part) for part in PARTS)))
    font = cut_font(font_path, chars)
    with open(program_wasm, "rb") as f:
        wasm = f.read()
    with open(program_js, encoding="utf-8") as f:
        program = f.read()

    style = fill(read("page.css"),
                 FONT="data:font/woff2;base64," + base64.b64encode(font).decode())
    script = ('const WASM = "' + base64.b64encode(wasm).decode() + '";\n'
              + page_js + program)
    assert "</style" not in style.lower() and "</script" not in script.lower()
    policy = ("default-src 'none'; "
              f"script-src {digest(script)} 'wasm-unsafe-eval'; "
              f"style-src {digest(style)}; font-src data:; img-src data:; "
              "base-uri 'none'; form-action 'none'")
    page = fill(read("page.html"), VERSION=version, POLICY=policy, STYLE=style, SCRIPT=script)

    folder = os.path.dirname(os.path.abspath(out))
    with open(os.path.join(folder, "font.woff2"), "wb") as f:
        f.write(font)
    with open(os.path.join(folder, "page-script.js"), "w", encoding="utf-8") as f:
        f.write(page_js)
    with open(out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
