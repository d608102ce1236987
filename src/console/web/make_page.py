"""Makes the one self-contained page: the template with its style, the
screen's font cut down to code page 437, the page's script (its parts in
page/, joined in the order of PARTS into page/script.js, with the line
editor's key codes from line_editor.h where they name them), and the program's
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
import re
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


def key_codes():
    """The line editor's keys by name, from line_editor.h's namespace keys,
    every line of which must be one key's constexpr."""
    with open(os.path.join(os.path.dirname(HERE), "line_editor.h"), encoding="utf-8") as f:
        block = re.search(r"^namespace keys \{\n(.*?)^\} // namespace keys$", f.read(),
                          re.M | re.S)
    if not block:
        sys.exit("make_page.py: no namespace keys in line_editor.h")
    codes = {}
    for line in block.group(1).splitlines():
        key = re.fullmatch(r"constexpr Key (\w+) = (0x[0-9A-Fa-f]+|[0-9]+);( //.*)?", line)
        if not key:
            sys.exit(f"make_page.py: line_editor.h's keys: not a key: {line}")
        codes[key.group(1)] = int(key.group(2), 0)
    return codes


def with_keys(name, text, codes):
    """The part with each @keys::NAME@ made that key's code: a byte in
    decimal, a key of 100h and a scan code in hex, as PC documents write
    them; a name line_editor.h does not give stops the build."""
    def code(found):
        if found.group(1) not in codes:
            sys.exit(f"make_page.py: {name}: line_editor.h has no key {found.group(1)}")
        value = codes[found.group(1)]
        return str(value) if value < 0x100 else hex(value)
    text = re.sub(r"@keys::(\w*)@", code, text)
    if "@keys" in text:
        sys.exit(f"make_page.py: {name}: a key not written @keys::NAME@")
    return text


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
    codes = key_codes()
    page_js = "const CP437 = " + json.dumps(chars) + ";\n" + without_comments(fill(
        read("page/script.js"),
        PARTS="\n".join(with_keys(part, read("page/" + part), codes) for part in PARTS)))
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
