// The page's half of the console: an 80 by 25 text screen of code page 437
// cells, a line editor that hands the program one typed line each time it
// reads, the PC speaker's bell, and the start on the first gesture.
//
// CP437, what each byte looks like on the PC's screen, is put before this
// script when the page is made, from cp437.txt.
const page = (() => {
    "use strict";

    const COLS = 80;
    const ROWS = 25;
    // A longer typed line is cut off, as a terminal's line discipline does.
    const LINE_MAX = 4095;
    // A long paste is answered, and made into bytes, in slices of this many
    // milliseconds and pieces of about this many characters, so that the
    // page goes on drawing and taking keys in between.
    const SLICE_MS = 8;
    const PIECE = 16384;
    // Keys that are not bytes: DOS's line keys.
    const F1 = 0x101;
    const F2 = 0x102;
    const F3 = 0x103;
    const F4 = 0x104;
    const F5 = 0x105;
    const DEL = 0x153;
    const INS = 0x152;
    const ESCAPE = 0x11b;
    // Ctrl-C and Ctrl-Break: ^C, and the line dropped for an empty one.
    const BREAK = 0x1ff;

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
        if (panned)
            fit();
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

    // A tab's echo, as a terminal's: on to the next column of eight, or the
    // row's last. Returns how many columns it moved.
    function tab() {
        if (pending)
            return 0;
        const n = Math.min(8 - col % 8, COLS - 1 - col);
        col += n;
        return n;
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

    // Bytes from the program, which writes text, newlines and bells only;
    // its newlines are text mode's: back to the row's start and down.
    function write(bytes) {
        for (const b of bytes) {
            if (b === 10)
                newline();
            else if (b === 7)
                bell.ring();
            else
                put(b);
        }
        changed();
    }

    // The PC speaker: a short square wave for each bell, one after another.
    const bell = {
        audio: null,
        free: 0,
        unlock() {
            if (this.audio) {
                // Made before a gesture the browser counted: try again.
                if (this.audio.state === "suspended" && this.audio.resume)
                    this.audio.resume().catch(() => {});
                return;
            }
            const Audio = window.AudioContext || window.webkitAudioContext;
            try {
                this.audio = Audio ? new Audio() : null;
                if (this.audio && this.audio.resume)
                    this.audio.resume().catch(() => {});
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

    // The bytes that typed characters become: the code page's own, from the
    // blank up; anything else the screen could not show is a question mark.
    const BYTE_OF = new Map();
    for (let b = 255; b >= 32; b--)
        BYTE_OF.set(CP437[b], b);

    // Text as the program would read it: line breaks of every kind as
    // newlines, Tab and Ctrl-Z (26) as they are, other control characters
    // dropped, since the reader would take them for line ends.
    function bytesOf(text) {
        // Split and join, not regular expressions: the engine keeps the last
        // subject of one alive, and a long paste would stay in memory.
        text = text.split("\r\n").join("\n").split("\r").join("\n");
        let plain = true;
        for (let i = 0; plain && i < text.length; i++) {
            const c = text.charCodeAt(i);
            plain = c === 9 || c === 10 || c === 26 || (c >= 32 && c < 127);
        }
        if (plain)
            return text;
        let out = "";
        for (const ch of text.normalize("NFC")) {
            if (ch === "\n" || ch === "\u2028" || ch === "\u2029")
                out += "\n";
            else if (ch === "\t" || ch === "\x1a")
                out += ch;
            else if (ch >= " ")
                out += String.fromCharCode(BYTE_OF.has(ch) ? BYTE_OF.get(ch) : 63);
        }
        return out;
    }

    // Where the next piece of a paste may end: before an ASCII character
    // other than a newline after a carriage return, so that no line break,
    // surrogate pair or combining sequence is cut in two.
    function pieceEnd(text, at) {
        let end = at + PIECE;
        if (end >= text.length)
            return text.length;
        while (end < text.length
               && (text.charCodeAt(end) >= 128 || text.charCodeAt(end - 1) === 13))
            end++;
        return end;
    }

    // Typed keys wait here, in order, until the program reads: strings of
    // key codes (bytes, "\b" for Backspace, "\n" for Enter, and DOS's line
    // keys above 255), and pastes, made into bytes a piece at a time.
    const typed = [];
    let head = 0;
    let piece = "";
    let pos = 0;
    // The line being edited, how many cells each of its bytes took on the
    // screen, and a finished one not yet all handed over.
    let line = [];
    let widths = [];
    let done = null;
    let handed = 0;
    // DOS's template: the last line handed over, without its newline (or
    // the line F5 made one); where in it the next F1 takes from; whether
    // typed characters are inserted rather than typed over it; and F2 or
    // F4 waiting for the character that says how far.
    let previous = [];
    let from = 0;
    let inserting = false;
    let awaiting = 0;
    // Whether the program has ended, after which nothing is taken.
    let over = false;
    // The program's read, while it waits.
    let reader = null;
    // When the present slice began: a key's task is a slice of its own, so
    // that a line finished by a key goes to the program in that task, and
    // its reply is drawn in the next frame.
    let sliceStart = 0;
    const slice = new MessageChannel();
    let resume = null;
    slice.port1.onmessage = () => {
        sliceStart = performance.now();
        const go = resume;
        resume = null;
        if (go)
            go();
    };

    function nextKey() {
        while (pos >= piece.length) {
            if (head >= typed.length) {
                typed.length = head = 0;
                piece = "";
                pos = 0;
                return -1;
            }
            const next = typed[head];
            if (typeof next === "string") {
                piece = next;
                head++;
            } else {
                const end = pieceEnd(next.text, next.at);
                piece = bytesOf(next.text.slice(next.at, end));
                next.at = end;
                if (end >= next.text.length)
                    typed[head++] = null;
            }
            pos = 0;
        }
        return piece.charCodeAt(pos++);
    }

    // Echoes one byte of the line being edited and keeps it.
    function take(k) {
        if (line.length >= LINE_MAX)
            return;
        line.push(k);
        if (k === 9) {
            widths.push(tab());
        } else if (k === 26) {
            put(94);
            put(90);
            widths.push(2);
        } else {
            put(k);
            widths.push(1);
        }
    }

    // Starts a new line, template kept.
    function newLine() {
        line = [];
        widths = [];
        from = 0;
        inserting = false;
        awaiting = 0;
    }

    // Line mode: keys are echoed and edited as they are taken, and a line
    // goes to the program with its newline when Enter is. DOS's keys edit
    // against the template, as at a DOS prompt: F1 (or Right) takes its
    // next character, F2 and F4 then a character copy or skip it up to that
    // character, F3 takes the rest, Del skips one, Ins inserts, F5 makes
    // the line typed so far the template and starts again below an @, and
    // Escape abandons the line below a backslash. Ctrl-C drops the line for
    // an empty one. A long run of keys, such as a paste of one huge line,
    // is taken in slices, so that the page goes on drawing.
    function edit() {
        let count = 0;
        for (let k; (k = nextKey()) >= 0;) {
            if ((++count & 4095) === 0 && performance.now() - sliceStart >= SLICE_MS) {
                pos--;
                if (!resume) {
                    resume = serve;
                    slice.port2.postMessage(0);
                }
                return false;
            }
            if (awaiting) {
                const at = previous.indexOf(k, from + 1);
                if (at >= 0 && awaiting === F2) {
                    while (from < at)
                        take(previous[from++]);
                } else if (at >= 0) {
                    from = at;
                }
                awaiting = 0;
                continue;
            }
            if (k === 10 || k === BREAK) {
                if (k === BREAK) {
                    put(94);
                    put(67);
                } else {
                    previous = line;
                }
                newline();
                done = Uint8Array.from(k === BREAK ? [10] : [...line, 10]);
                handed = 0;
                newLine();
                return true;
            }
            if (k === 8) {
                if (line.length) {
                    line.pop();
                    erase(widths.pop());
                    from = Math.max(0, from - 1);
                }
            } else if (k === F1) {
                if (from < previous.length)
                    take(previous[from++]);
            } else if (k === F2 || k === F4) {
                awaiting = k;
            } else if (k === F3) {
                while (from < previous.length)
                    take(previous[from++]);
            } else if (k === DEL) {
                if (from < previous.length)
                    from++;
            } else if (k === INS) {
                inserting = !inserting;
            } else if (k === F5) {
                put(64);
                newline();
                previous = line;
                newLine();
            } else if (k === ESCAPE) {
                put(92);
                newline();
                newLine();
            } else if (k < 256) {
                take(k);
                if (!inserting)
                    from++;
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
        // The program asks for 4,096 bytes, which any line fits; what did
        // not would wait for its next read.
        const n = Math.min(into.length, done.length - handed);
        into.set(done.subarray(handed, handed + n));
        handed += n;
        if (handed === done.length)
            done = null;
        if (performance.now() - sliceStart < SLICE_MS) {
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

    // Keys, a string of codes, or a paste, an object of text.
    function type(what) {
        if (over || !what || what.text === "")
            return;
        typed.push(what);
        sliceStart = performance.now();
        serve();
    }

    function ended() {
        over = true;
        resume = null;
        try {
            if (navigator.keyboard && navigator.keyboard.unlock)
                navigator.keyboard.unlock();
        } catch (e) {
            // Nothing was locked.
        }
        typed.length = head = 0;
        piece = "";
        newLine();
        done = null;
    }

    // Starting: full screen where allowed, sound, then the program. A
    // browser allows both only in a gesture; full screen refused is asked
    // for once more, at the next gesture (asked at every key, a browser that
    // keeps refusing it would keep redrawing its window, and may drop keys
    // meanwhile), and sound at every gesture until it plays.
    let started = false;
    let loaded = false;
    let fullRefused = false;
    let fullAsked = 0;

    function askFullScreen() {
        const root = document.documentElement;
        const full = root.requestFullscreen || root.webkitRequestFullscreen;
        fullRefused = false;
        fullAsked++;
        try {
            const asked = full && full.call(root, { navigationUI: "hide" });
            if (asked && asked.then)
                asked.then(lockKeys, () => { fullRefused = true; });
        } catch (e) {
            fullRefused = true;
        }
    }

    // In full screen, every key reaches the page where the browser offers
    // Keyboard Lock, Escape and the browser's own shortcuts too; Escape
    // held down still leaves full screen. Given back when the program ends.
    function lockKeys() {
        try {
            if (!over && navigator.keyboard && navigator.keyboard.lock)
                navigator.keyboard.lock().catch(() => {});
        } catch (e) {
            // Not offered: Escape leaves full screen.
        }
    }

    // A start that cannot be made says so at once, on the screen, before
    // anyone is fooled by a black page that takes no keys.
    function failed() {
        over = true;
        clear();
        write(Array.from("prankshell cannot start: this browser does not run its WebAssembly",
                         c => c.charCodeAt(0)));
        draw();
    }

    function gesture() {
        if (over && !started)
            return;
        if (!started) {
            started = true;
            askFullScreen();
            bell.unlock();
            keys.focus();
            document.body.classList.add("playing");
            if (loaded)
                Module.callMain([]);
            return;
        }
        if (fullRefused && fullAsked < 2)
            askFullScreen();
        bell.unlock();
    }

    // Rows shorter than this many CSS pixels cannot be read: where the
    // whole screen would need them, as on a phone in landscape with its
    // keyboard up, it fits the width instead, and is moved so that the
    // cursor's row shows.
    const MIN_ROW = 12;
    let panned = false;

    function fit() {
        // The visual viewport is what is left when an on-screen keyboard is
        // up; the screen fits in it whole where it can.
        const view = window.visualViewport
            || { width: innerWidth, height: innerHeight, offsetLeft: 0, offsetTop: 0 };
        const w = view.width;
        const h = view.height;
        const whole = Math.min(w, h * 4 / 3);
        panned = whole * 3 / 4 / ROWS < MIN_ROW && w > whole;
        const width = panned ? w : whole;
        const height = width * 3 / 4;
        crt.style.left = `${view.offsetLeft + (w - width) / 2}px`;
        // Centred in a landscape window; at the top of a portrait one, as a
        // phone's, where the keyboard comes up from below; moved up no more
        // than the cursor's row needs.
        const rowBottom = (row + 1) * height / ROWS;
        const top = panned ? Math.max(h - height, Math.min(0, h - rowBottom))
            : w > h ? (h - height) / 2 : 0;
        crt.style.top = `${view.offsetTop + top}px`;
        crt.style.transform = `scale(${width / (COLS * 9)}, ${height / (ROWS * 16)})`;
    }
    addEventListener("resize", fit);
    if (window.visualViewport) {
        visualViewport.addEventListener("resize", fit);
        visualViewport.addEventListener("scroll", fit);
    }
    fit();
    draw();

    // AltGr, which types what the layout puts on it: reported as a modifier
    // of its own, with Ctrl and Alt as well on Windows.
    function isAltGr(e) {
        return !!e.getModifierState && e.getModifierState("AltGraph");
    }

    // A chord of Ctrl alone; Meta, the Mac's Command, is the browser's.
    function isCtrl(e) {
        return e.ctrlKey && !e.altKey && !e.metaKey;
    }

    // A key that types one character of the layout's, AltGr's too; Ctrl
    // and Alt without AltGr, and Command, type none.
    function typesCharacter(e) {
        return !e.metaKey && (!e.ctrlKey || isAltGr(e)) && [...e.key].length === 1;
    }

    // The letter a Ctrl chord is of: the one the layout puts on the key, or
    // where the layout gives no Latin letter (Cyrillic, Greek), the one of
    // the key in its place on a US keyboard.
    function ctrlLetter(e) {
        if (e.key.length === 1 && /[a-z]/i.test(e.key))
            return e.key.toLowerCase();
        return /^Key[A-Z]$/.test(e.code) ? e.code[3].toLowerCase() : "";
    }

    // The codes a key types, or null for a key that types nothing here.
    function codesOf(e) {
        if (isCtrl(e)) {
            if (e.key === "Cancel" || e.key === "Pause")
                return String.fromCharCode(BREAK);
            switch (ctrlLetter(e)) {
            case "z": return "\x1a";
            case "h": return "\b";
            case "c": return String.fromCharCode(BREAK);
            }
            return null;
        }
        switch (e.key) {
        case "Enter": return "\n";
        case "Backspace": case "ArrowLeft": return "\b";
        case "Tab": return "\t";
        case "F1": case "ArrowRight": return String.fromCharCode(F1);
        case "F2": return String.fromCharCode(F2);
        case "F3": return String.fromCharCode(F3);
        case "F4": return String.fromCharCode(F4);
        case "F5": return String.fromCharCode(F5);
        case "Delete": return String.fromCharCode(DEL);
        case "Insert": return String.fromCharCode(INS);
        // Held down, as to leave full screen, it is DOS's Escape once.
        case "Escape": return e.repeat ? null : String.fromCharCode(ESCAPE);
        }
        if (typesCharacter(e))
            return bytesOf(e.key);
        return null;
    }

    // While the joke plays, the browser's keys do nothing: no reload, no
    // print, no closed tab, no menu bar, no developer tools. Pasting is
    // left to it, and arrives as a paste; so is copying what is selected.
    function isClipboard(e) {
        const letter = e.ctrlKey || e.metaKey ? ctrlLetter(e) : "";
        return letter === "v" || (e.shiftKey && e.key === "Insert")
            || (letter === "c" && !getSelection().isCollapsed);
    }

    // The keys a browser counts as a gesture: not modifiers alone, Escape,
    // Tab or function keys.
    function isGesture(e) {
        return e.key === "Enter" || e.key === "Backspace" || typesCharacter(e);
    }

    document.addEventListener("keydown", e => {
        // An input method's keys: what it composes comes once it is done.
        if (e.isComposing || e.keyCode === 229)
            return;
        if (!started) {
            // The first gesture key starts the joke and is not typed.
            if (isGesture(e)) {
                e.preventDefault();
                gesture();
            }
            return;
        }
        if (over || isClipboard(e))
            return;
        document.body.classList.add("playing");
        e.preventDefault();
        const codes = codesOf(e);
        if (codes === null)
            return;
        if (isGesture(e))
            gesture();
        type(codes);
    });
    // Alt, let go, would open a menu bar.
    document.addEventListener("keyup", e => {
        if (started && !over && !isClipboard(e))
            e.preventDefault();
    });

    // A DOS screen has no mouse pointer: it is hidden while the joke plays,
    // and comes back when the mouse moves.
    document.addEventListener("mousemove", () => document.body.classList.remove("playing"));

    // On-screen keyboards give text rather than keys.
    keys.addEventListener("beforeinput", e => {
        let codes = null;
        if (e.inputType === "insertText" && e.data)
            codes = bytesOf(e.data);
        else if (e.inputType === "insertLineBreak" || e.inputType === "insertParagraph")
            codes = "\n";
        else if (e.inputType === "deleteContentBackward")
            codes = "\b";
        if (codes === null)
            return;
        e.preventDefault();
        if (started)
            type(codes);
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
            type({ text: e.clipboardData.getData("text/plain"), at: 0 });
    });

    // A click or a tap starts the program, and brings up an on-screen
    // keyboard where there is one; but text being selected for copying
    // stays selected.
    document.addEventListener("click", () => {
        gesture();
        if (document.activeElement !== keys && getSelection().isCollapsed)
            keys.focus({ preventScroll: true });
    });

    return {
        write,
        clear,
        read,
        ended,
        failed,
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
    onAbort: () => page.failed(),
};
