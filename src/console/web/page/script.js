// The page's script, as make_page.py makes it: CP437, what each byte looks
// like on the PC's screen (cp437.txt), before it; the parts beside this file,
// each saying what it is in its first lines, in the middle of it, inside one
// function, so that they share their names with each other and with nothing
// else; the program's own script after it.
const page = (() => {
"use strict";

@PARTS@

// The first picture: blank rows, fitted to the window.
fit();
draw();

// What console_web.cpp calls, as its declarations there say; and, for the
// Module below, the program ready to start, or failed.
return {
    scroll, cells, drawn, bell: () => bell.ring(), refused,
    key: nextKey, wait, turn, ended, failed, ready,
};
})();

var Module = {
    noInitialRun: true,
    wasmBinary: Uint8Array.from(atob(WASM), c => c.charCodeAt(0)),
    page,
    onRuntimeInitialized: () => page.ready(),
    onAbort: () => page.failed(),
};
