// The page's half of the console: an 80 by 25 text screen of code page 437
// cells, the PC speaker's bell, the browser's keys and pastes turned into
// the keys of the program's line editor, and the start on the first gesture.
//
// CP437, what each byte looks like on the PC's screen, is put before this
// script when the page is made, from cp437.txt.
const page = (() => {
    "use strict";

    const COLS = 80;
    const ROWS = 25;
    // A long paste is taken, and made into keys, in slices of this many
    // milliseconds or keys, whichever comes first, and pieces of about this
    // many characters, so that the page goes on drawing and taking keys in
    // between.
    const SLICE_MS = 8;
    const SLICE_KEYS = 1024;
    const PIECE = 16384;
    // The line editor's keys (line_editor.h): the byte a key types, or 100h
    // and the PC keyboard's scan code.
    const BACKSPACE = 8;
    const ENTER = 13;
    const CTRL_BREAK = 0x100;
    const KEY_OF = {
        Enter: ENTER, Backspace: BACKSPACE, Tab: 9, Escape: 27,
        F1: 0x13b, F2: 0x13c, F3: 0x13d, F4: 0x13e, F5: 0x13f, F6: 0x140,
        ArrowLeft: 0x14b, ArrowRight: 0x14d, Insert: 0x152, Delete: 0x153,
    };
    // Ctrl and a letter: Ctrl-C, Ctrl-H (DOS's Backspace) and Ctrl-Z.
    const CTRL_KEY_OF = { c: 3, h: BACKSPACE, z: 26 };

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

    // The cursor blinks as the VGA's does, off and on every 16 frames at
    // 60 Hz: flipped by a timer, so that the browser draws four frames a
    // second for it, where an animation, even a stepped one, has it draw
    // every frame. Once the program has ended it is hidden.
    const BLINK_MS = 267;
    const blink = setInterval(() => cursorEl.classList.toggle("off"), BLINK_MS);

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

    // Where the line editor's next character goes: 80 while the cursor
    // waits at the row's end.
    function column() {
        return pending ? COLS : col;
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
    // The audio runs only while a tone is to sound, as a running one costs
    // the browser time even in silence: suspended when the last tone is
    // over, and closed then once the program has ended.
    const bell = {
        audio: null,
        free: 0,
        // Tones started and not yet over.
        tones: 0,
        // Whether the page suspended the audio itself, or is to close it.
        resting: false,
        closing: false,
        unlock() {
            if (this.audio) {
                // Made before a gesture the browser counted: try again.
                if (this.audio.state === "suspended" && !this.resting && this.audio.resume)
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
        // A bell of the program's output rings after those before it. A
        // key refused rings only where no bell is waiting or sounding, as
        // DOS's full keyboard buffer bounds them: a key held past the line's
        // limit leaves no bells to ring on once it is let go.
        ring(refused) {
            const audio = this.audio;
            if (!audio || this.closing || (refused && this.tones))
                return;
            if (this.resting) {
                this.resting = false;
                audio.resume().catch(() => {});
            }
            const at = Math.max(audio.currentTime, this.free);
            const tone = audio.createOscillator();
            const level = audio.createGain();
            tone.type = "square";
            tone.frequency.value = 800;
            level.gain.value = 0.1;
            tone.connect(level).connect(audio.destination);
            tone.onended = () => {
                this.tones--;
                this.rest();
            };
            this.tones++;
            tone.start(at);
            tone.stop(at + 0.12);
            this.free = at + 0.16;
        },
        rest() {
            const audio = this.audio;
            if (!audio || audio.state === "closed")
                return;
            // After the end, bells that cannot ring now never will.
            if (this.closing && (!this.tones || audio.state !== "running")) {
                if (audio.close)
                    audio.close().catch(() => {});
            } else if (!this.tones && !this.resting && audio.suspend) {
                this.resting = true;
                audio.suspend().catch(() => {});
            }
        },
        // After the end: closed once the last bell has rung.
        close() {
            this.closing = true;
            this.rest();
        },
    };

    // The bytes that typed characters become: the code page's own, from the
    // blank up; anything else the screen could not show is a question mark.
    const BYTE_OF = new Map();
    for (let b = 255; b >= 32; b--)
        BYTE_OF.set(CP437[b], b);

    // Text as typed keys: line breaks of every kind as Enter, Tab and
    // Ctrl-Z (26) as they are, other control characters dropped.
    function bytesOf(text) {
        // Split and join, not regular expressions: the engine keeps the last
        // subject of one alive, and a long paste would stay in memory.
        text = text.split("\r\n").join("\r").split("\n").join("\r");
        let plain = true;
        for (let i = 0; plain && i < text.length; i++) {
            const c = text.charCodeAt(i);
            plain = c === 9 || c === ENTER || c === 26 || (c >= 32 && c < 127);
        }
        if (plain)
            return text;
        let out = "";
        for (const ch of text.normalize("NFC")) {
            if (ch === "\r" || ch === "\u2028" || ch === "\u2029")
                out += "\r";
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

    // Keys wait here, in order, until the program takes them: strings of
    // the editor's keys as typed, and pastes, made into keys a piece at a
    // time.
    const queue = [];
    let head = 0;
    let piece = "";
    let pos = 0;
    // Whether the keys being taken were pasted: then a key past the line's
    // limit rings no bell, or a long paste would queue thousands of them.
    let pasted = false;
    // Whether the program has ended, after which nothing is taken.
    let over = false;
    // The program, while it waits for keys; when the present slice began,
    // and the keys taken in it. A key's task is a slice of its own, so that
    // a line finished by a key goes to the program in that task, and its
    // reply is drawn in the next frame.
    let waiting = null;
    let sliceStart = 0;
    let taken = 0;
    const slice = new MessageChannel();
    slice.port1.onmessage = () => {
        newSlice();
        wake();
    };

    function newSlice() {
        sliceStart = performance.now();
        taken = 0;
    }

    function wake() {
        const go = waiting;
        waiting = null;
        if (go)
            go();
    }

    // The next key for the program's line editor; -1 when there is none,
    // or when a long run of them, such as a paste of one huge line, has had
    // its slice.
    function nextKey() {
        if (++taken >= SLICE_KEYS
            || ((taken & 255) === 0 && performance.now() - sliceStart >= SLICE_MS))
            return -1;
        while (pos >= piece.length) {
            if (head >= queue.length) {
                queue.length = head = 0;
                piece = "";
                pos = 0;
                return -1;
            }
            const next = queue[head];
            pasted = typeof next !== "string";
            if (pasted) {
                const end = pieceEnd(next.text, next.at);
                piece = bytesOf(next.text.slice(next.at, end));
                next.at = end;
                if (end >= next.text.length)
                    queue[head++] = null;
            } else {
                piece = next;
                head++;
            }
            pos = 0;
        }
        return piece.charCodeAt(pos++);
    }

    // The program waits here for more keys; or, in a long run of them,
    // until the page has had its turn.
    function waitForKeys() {
        changed();
        return new Promise(go => {
            waiting = go;
            if (pos < piece.length || head < queue.length)
                slice.port2.postMessage(0);
        });
    }

    // The editor's bell, for a key past the line's limit.
    function refused() {
        if (!pasted)
            bell.ring(true);
    }

    // Keys, a string of codes, or a paste, an object of text.
    function type(what) {
        if (over || !what || what.text === "")
            return;
        queue.push(what);
        newSlice();
        wake();
    }

    function ended() {
        over = true;
        waiting = null;
        try {
            if (navigator.keyboard && navigator.keyboard.unlock)
                navigator.keyboard.unlock();
        } catch (e) {
            // Nothing was locked.
        }
        queue.length = head = 0;
        piece = "";
        bell.close();
        clearInterval(blink);
        cursorEl.classList.add("off");
        // Nor does the keyboard's box keep the focus, where its caret would
        // go on blinking unseen.
        keys.blur();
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
            const code = e.key === "Cancel" || e.key === "Pause" ? CTRL_BREAK
                : CTRL_KEY_OF[ctrlLetter(e)];
            return code ? String.fromCharCode(code) : null;
        }
        // Held down, as to leave full screen, it is DOS's Escape once.
        if (e.key === "Escape" && e.repeat)
            return null;
        if (typeof KEY_OF[e.key] === "number")
            return String.fromCharCode(KEY_OF[e.key]);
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
            codes = String.fromCharCode(ENTER);
        else if (e.inputType === "deleteContentBackward")
            codes = String.fromCharCode(BACKSPACE);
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
        ended,
        put,
        newline,
        erase,
        column,
        refused,
        key: nextKey,
        wait: waitForKeys,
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
