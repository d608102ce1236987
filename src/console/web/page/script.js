// The frame of the page's script, which make_page.py fills: the parts beside
// this file, each saying what it is in its first lines, go in the middle,
// inside one function, so that they share their names with each other and
// with nothing else. Before it comes CP437, what each byte looks like on the
// PC's screen (src/console/cp437.txt); after it, the program's own script.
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
