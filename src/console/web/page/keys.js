// The keys: the browser's keys, an on-screen keyboard's text and an input
// method's, made into the keys of the program's line editor (line_editor.h):
// the byte a key types, or 100h and the PC keyboard's scan code. The codes
// are that header's, which make_page.py puts in for the names of its keys.
const BACKSPACE = @keys::backspace@;
const ENTER = @keys::enter@;
const CTRL_BREAK = @keys::ctrl_break@;
const KEY_OF = {
    Enter: ENTER, Backspace: BACKSPACE, Tab: @keys::tab@, Escape: @keys::escape@,
    F1: @keys::f1@, F2: @keys::f2@, F3: @keys::f3@, F4: @keys::f4@, F5: @keys::f5@, F6: @keys::f6@,
    ArrowLeft: @keys::left@, ArrowRight: @keys::right@, Insert: @keys::insert@, Delete: @keys::del@,
};

const keys = document.getElementById("keys");

// The bytes that typed characters become: the code page's own, from the
// blank up; anything else the screen could not show is a question mark.
const BYTE_OF = new Map();
for (let b = 255; b >= 32; b--)
    BYTE_OF.set(CP437[b], b);

// Text as typed keys: line breaks of every kind as Enter, Tab and
// Ctrl-Z as they are, other control characters dropped.
function bytesOf(text) {
    // Split and join, not regular expressions: the engine keeps the last
    // subject of one alive, and a long paste would stay in memory.
    text = text.split("\r\n").join("\r").split("\n").join("\r");
    let plain = true;
    for (let i = 0; plain && i < text.length; i++) {
        const c = text.charCodeAt(i);
        plain = c === @keys::tab@ || c === ENTER || c === @keys::ctrl_z@ || (c >= 32 && c < 127);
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

// The codes a key types, or null for a key that types nothing here. Ctrl
// and a letter is the letter's control code, 1 to 26, as on a PC: Ctrl-C,
// Ctrl-H (DOS's Backspace) and Ctrl-Z among them.
function codesOf(e) {
    if (isCtrl(e)) {
        const letter = ctrlLetter(e);
        const code = e.key === "Cancel" || e.key === "Pause" ? CTRL_BREAK
            : letter && letter.charCodeAt(0) - 96;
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
