// Paste slices: keys wait in a queue until the program takes them, and a
// long paste is made into keys a piece at a time and taken a slice at a
// time, so that the page goes on drawing and taking keys in between. What
// each call from the program gives and means is said at its declaration, in
// console_web.cpp.

// A slice ends after this many milliseconds or keys, whichever comes first;
// a piece is about this many characters, and at most MARKS more.
const SLICE_MS = 8;
const SLICE_KEYS = 1024;
const PIECE = 16384;
const MARKS = 64;
// page_key()'s answers other than a key, as console_web.cpp declares them.
const NO_KEY = -1;
const TURN_OVER = -2;
// What joins the character before it when the text is composed (NFC):
// combining marks, and a Hangul syllable's vowel and final.
const JOINS = /[\p{M}\u1160-\u11ff]/u;

// Where the next piece of a paste may end: not inside a CR LF or a
// surrogate pair, nor before a mark, so that no line break, character or
// combining sequence is cut in two; but past MARKS marks in a row it is
// cut all the same, so that a piece stays short whatever it holds, and a
// long paste is made into keys a task at a time.
function pieceEnd(text, at) {
    let end = at + PIECE;
    const most = end + MARKS;
    while (end < text.length) {
        const c = text.charCodeAt(end);
        const before = text.charCodeAt(end - 1);
        if (!(c === @keys::ctrl_j@ && before === @keys::enter@)
            && !(c >= 0xdc00 && c < 0xe000 && before >= 0xd800 && before < 0xdc00)
            && !(end < most && JOINS.test(String.fromCodePoint(text.codePointAt(end)))))
            break;
        end++;
    }
    return Math.min(end, text.length);
}

// Strings of the editor's keys as typed, and pastes, the piece being taken
// and where in it.
const queue = [];
let head = 0;
let piece = "";
let pos = 0;
// Whether the keys being taken were pasted: then a key past the line's
// limit rings no bell, or a long paste would queue thousands of them.
let pasted = false;
// The program, while it waits for keys, or for the page's turn to end;
// when the present slice began, and the keys taken in it. A key's task is a
// slice of its own, so that a line finished by a key goes to the program in
// that task, and its reply is drawn in the next frame.
let waiting = null;
let turning = null;
let sliceStart = 0;
let taken = 0;
const slice = new MessageChannel();
slice.port1.onmessage = () => {
    newSlice();
    const go = turning;
    turning = null;
    go();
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

function nextKey() {
    if (++taken >= SLICE_KEYS
        || ((taken & 255) === 0 && performance.now() - sliceStart >= SLICE_MS))
        return TURN_OVER;
    while (pos >= piece.length) {
        if (head >= queue.length) {
            queue.length = head = 0;
            piece = "";
            pos = 0;
            return NO_KEY;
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

function wait(row, column) {
    drawn(row, column);
    return new Promise(go => {
        waiting = go;
    });
}

function turn(row, column) {
    drawn(row, column);
    return new Promise(go => {
        turning = go;
        slice.port2.postMessage(0);
    });
}

// After the end: what waits is dropped, and the program is not woken.
function dropKeys() {
    queue.length = head = 0;
    piece = "";
    pos = 0;
    waiting = null;
}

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

document.addEventListener("paste", e => {
    e.preventDefault();
    if (started && e.clipboardData)
        type({ text: e.clipboardData.getData("text/plain"), at: 0 });
});
