// The page's half of the console: an 80 by 25 text screen of code page 437
// cells, a line editor that hands the program one typed line each time it
// reads, the PC speaker's bell, and the start on the first gesture.
"use strict";

// What each byte looks like on the PC's screen. The font is cut down to
// these characters when the page is made.
const CP437 =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼" +  // 00
    " !\"#$%&'()*+,-./0123456789:;<=>?" +  // 20
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_" +  // 40
    "`abcdefghijklmnopqrstuvwxyz{|}~⌂" +  // 60
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ" +  // 80
    "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" +  // A0
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀" +  // C0
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";  // E0

const COLS = 80;
const ROWS = 25;
// A longer typed line is cut off, as a terminal's line discipline does.
const LINE_MAX = 4095;
// A long paste is answered in slices of this many milliseconds, so that the
// page goes on drawing and taking keys in between.
const SLICE_MS = 8;

// The bytes that typed characters become: the code page's own, from the
// blank up; anything else the screen could not show is a question mark.
const BYTE_OF = new Map();
for (let b = 255; b >= 32; b--)
    BYTE_OF.set(CP437[b], b);

function bytesOf(text) {
    // Split and join, not regular expressions: the engine keeps the last
    // subject of one alive, and a long paste would stay in memory.
    text = text.split("\r\n").join("\n").split("\r").join("\n");
    let plain = true;
    for (let i = 0; plain && i < text.length; i++) {
        const c = text.charCodeAt(i);
        plain = c === 10 || (c >= 32 && c < 127);
    }
    if (plain)
        return text;
    let out = "";
    for (const ch of text.normalize("NFC")) {
        if (ch === "\n")
            out += ch;
        else if (ch >= " ")
            out += String.fromCharCode(BYTE_OF.has(ch) ? BYTE_OF.get(ch) : 63);
        // Other control characters are dropped: the reader would take them
        // for line ends or the end of the input.
    }
    return out;
}

const page = (() => {
    const crt = document.getElementById("crt");
    const screenEl = document.getElementById("screen");
    const cursorEl = document.getElementById("cursor");
    const keys = document.getElementById("keys");

    // The screen: one array of cells a row, the cursor, and whether an
    // 80th character has left it waiting at the row's end.
    const cells = [];
    const rowEls = [];
    const dirty = [];
    for (let r = 0; r < ROWS; r++) {
        cells.push(new Uint8Array(COLS).fill(32));
        rowEls.push(screenEl.appendChild(document.createElement("div")));
        dirty.push(true);
    }
    let row = 0;
    let col = 0;
    let pending = false;
    let frame = 0;

    function draw() {
        frame = 0;
        for (let r = 0; r < ROWS; r++) {
            if (!dirty[r])
                continue;
            let text = "";
            for (const b of cells[r])
                text += CP437[b];
            rowEls[r].textContent = text;
            dirty[r] = false;
        }
        cursorEl.style.transform = `translate(${col * 9}px, ${row * 16}px)`;
    }

    function changed() {
        if (!frame)
            frame = requestAnimationFrame(draw);
    }

    function lineFeed() {
        if (row < ROWS - 1) {
            row++;
            return;
        }
        cells.push(cells.shift().fill(32));
        dirty.fill(true);
    }

    function put(b) {
        if (pending) {
            pending = false;
            col = 0;
            lineFeed();
        }
        cells[row][col] = b;
        dirty[row] = true;
        if (col < COLS - 1)
            col++;
        else
            pending = true;
    }

    function newline() {
        pending = false;
        col = 0;
        lineFeed();
    }

    // Takes back the last n cells written, across the start of a row too.
    function erase(n) {
        for (let i = 0; i < n; i++) {
            if (pending)
                pending = false;
            else if (col > 0)
                col--;
            else if (row > 0) {
                row--;
                col = COLS - 1;
            } else {
                return;
            }
            cells[row][col] = 32;
            dirty[row] = true;
        }
    }

    function clear() {
        for (const r of cells)
            r.fill(32);
        dirty.fill(true);
        row = col = 0;
        pending = false;
        changed();
    }

    // Bytes from the program. Its newlines are text mode's: back to the
    // row's start and down.
    function write(bytes) {
        for (const b of bytes) {
            if (b === 10) {
                newline();
            } else if (b === 13) {
                col = 0;
                pending = false;
            } else if (b === 8) {
                col = Math.max(col - 1, 0);
                pending = false;
            } else if (b === 7) {
                bell.ring();
            } else {
                put(b);
            }
        }
        changed();
    }

    // The PC speaker: a short square wave for each bell, one after another.
    const bell = {
        audio: null,
        free: 0,
        unlock() {
            const Audio = window.AudioContext || window.webkitAudioContext;
            try {
                this.audio = Audio ? new Audio() : null;
                if (this.audio && this.audio.resume)
                    this.audio.resume();
            } catch (e) {
                this.audio = null;
            }
        },
        ring() {
            const audio = this.audio;
            if (!audio)
                return;
            const at = Math.max(audio.currentTime, this.free);
            const tone = audio.createOscillator();
            const level = audio.createGain();
            tone.type = "square";
            tone.frequency.value = 800;
            level.gain.value = 0.1;
            tone.connect(level).connect(audio.destination);
            tone.start(at);
            tone.stop(at + 0.12);
            this.free = at + 0.16;
        },
    };

    // Typed keys wait here, in order, until the program reads: strings of
    // bytes, with "\b" for Backspace and "\n" for Enter.
    const typed = [];
    let head = 0;
    let pos = 0;
    // The line being edited, and a finished one not yet all handed over.
    let line = [];
    let done = null;
    let handed = 0;
    // The program's read, while it waits.
    let reader = null;
    let sliceStart = 0;
    // A line finished by a key goes to the program in that key's own task,
    // so that its reply is drawn in the next frame whatever the clock says.
    let keyed = false;
    const slice = new MessageChannel();
    let resume = null;
    slice.port1.onmessage = () => {
        sliceStart = performance.now();
        const go = resume;
        resume = null;
        go();
    };

    function nextKey() {
        while (head < typed.length) {
            const s = typed[head];
            if (pos < s.length)
                return s.charCodeAt(pos++);
            head++;
            pos = 0;
        }
        typed.length = head = 0;
        return -1;
    }

    // Line mode: keys are echoed and edited as they are taken, and a line
    // goes to the program with its newline when Enter is.
    function edit() {
        for (let k; (k = nextKey()) >= 0;) {
            if (k === 10) {
                newline();
                line.push(10);
                done = Uint8Array.from(line);
                handed = 0;
                line = [];
                return true;
            }
            if (k === 8) {
                if (line.length)
                    erase(line.pop() === 26 ? 2 : 1);
                continue;
            }
            if (line.length >= LINE_MAX)
                continue;
            line.push(k);
            if (k === 26) {
                put(94);
                put(90);
            } else {
                put(k);
            }
        }
        return false;
    }

    function serve() {
        if (!reader)
            return;
        const gotLine = done || edit();
        changed();
        if (!gotLine)
            return;
        const { into, hand } = reader;
        reader = null;
        const n = Math.min(into.length, done.length - handed);
        into.set(done.subarray(handed, handed + n));
        handed += n;
        if (handed === done.length)
            done = null;
        if (keyed || performance.now() - sliceStart < SLICE_MS) {
            keyed = false;
            hand(n);
        } else {
            resume = () => hand(n);
            slice.port2.postMessage(0);
        }
    }

    function read(into) {
        return new Promise(hand => {
            reader = { into, hand };
            serve();
        });
    }

    function type(bytes) {
        if (!bytes)
            return;
        typed.push(bytes);
        sliceStart = performance.now();
        keyed = true;
        serve();
        keyed = false;
    }

    // Starting: full screen where allowed, sound, then the program.
    let started = false;
    let loaded = false;

    function start() {
        started = true;
        const root = document.documentElement;
        const full = root.requestFullscreen || root.webkitRequestFullscreen;
        try {
            const asked = full && full.call(root, { navigationUI: "hide" });
            if (asked && asked.catch)
                asked.catch(() => {});
        } catch (e) {
            // Refused: the joke goes on in the window.
        }
        bell.unlock();
        keys.focus();
        if (loaded)
            Module.callMain([]);
    }

    function fit() {
        const width = Math.min(innerWidth, innerHeight * 4 / 3);
        const height = width * 3 / 4;
        crt.style.left = `${(innerWidth - width) / 2}px`;
        crt.style.top = `${(innerHeight - height) / 2}px`;
        crt.style.transform = `scale(${width / (COLS * 9)}, ${height / (ROWS * 16)})`;
    }
    addEventListener("resize", fit);
    fit();
    draw();

    document.addEventListener("keydown", e => {
        if (!started) {
            if (e.key !== "Escape") {
                e.preventDefault();
                start();
            }
            return;
        }
        const ctrl = e.ctrlKey && !e.altKey;
        let bytes = null;
        if (e.key === "Enter")
            bytes = "\n";
        else if (e.key === "Backspace")
            bytes = "\b";
        else if (ctrl && (e.key === "z" || e.key === "Z"))
            bytes = "\x1a";
        else if (e.key === "Tab")
            bytes = "";
        else if (!ctrl && !e.metaKey && [...e.key].length === 1)
            bytes = bytesOf(e.key);
        if (bytes === null)
            return;
        e.preventDefault();
        type(bytes);
    });

    // On-screen keyboards give text rather than keys.
    keys.addEventListener("beforeinput", e => {
        let bytes = null;
        if (e.inputType === "insertText" && e.data)
            bytes = bytesOf(e.data);
        else if (e.inputType === "insertLineBreak" || e.inputType === "insertParagraph")
            bytes = "\n";
        else if (e.inputType === "deleteContentBackward")
            bytes = "\b";
        if (bytes === null)
            return;
        e.preventDefault();
        if (started)
            type(bytes);
    });
    // What an input method composes counts once it is done.
    function composed() {
        if (started && keys.value)
            type(bytesOf(keys.value));
        keys.value = "";
    }
    keys.addEventListener("input", e => {
        if (!e.isComposing)
            composed();
    });
    keys.addEventListener("compositionend", composed);

    document.addEventListener("paste", e => {
        e.preventDefault();
        if (started && e.clipboardData)
            type(bytesOf(e.clipboardData.getData("text/plain")));
    });

    // A click or a tap starts the program, and brings up an on-screen
    // keyboard where there is one; but text being selected for copying
    // stays selected.
    document.addEventListener("click", () => {
        if (!started)
            start();
        if (document.activeElement !== keys && getSelection().isCollapsed)
            keys.focus({ preventScroll: true });
    });

    return {
        write,
        clear,
        read,
        loaded() {
            loaded = true;
            if (started)
                Module.callMain([]);
        },
    };
})();

var Module = {
    noInitialRun: true,
    wasmBinary: Uint8Array.from(atob(WASM), c => c.charCodeAt(0)),
    page,
    onRuntimeInitialized: () => page.loaded(),
};
