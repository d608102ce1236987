// The screen's drawing: 25 rows of 80 cells, as the program's text screen
// (console_web.cpp) hands over what changed, each row drawn through code
// page 437 in the next animation frame, and the cursor.
const COLS = 80;
const ROWS = 25;

const screenEl = document.getElementById("screen");
const cursorEl = document.getElementById("cursor");

// Each row's element, its bytes as given, and whether it is to be drawn;
// where the cursor stands; and how many rows the elements' order is behind
// rowEls, after a scroll.
const rowEls = [];
const shown = [];
const dirty = [];
for (let r = 0; r < ROWS; r++) {
    rowEls.push(screenEl.appendChild(document.createElement("div")));
    shown.push(new Uint8Array(COLS).fill(32));
    dirty.push(true);
}
let cursorRow = 0;
let cursorCol = 0;
let moved = 0;
let frame = 0;

// The cursor blinks as the VGA's does, off and on every 16 frames at 60 Hz:
// flipped by a timer, so that the browser draws four frames a second for
// it, where an animation, even a stepped one, has it draw every frame. Once
// the program has ended it is hidden.
const BLINK_MS = 267;
const blink = setInterval(() => cursorEl.classList.toggle("off"), BLINK_MS);

function stopBlink() {
    clearInterval(blink);
    cursorEl.classList.add("off");
}

function draw() {
    frame = 0;
    // The rows gone up at the top come in again at the bottom, in one move.
    if (moved)
        screenEl.append(...rowEls.slice(ROWS - moved));
    moved = 0;
    for (let r = 0; r < ROWS; r++) {
        if (!dirty[r])
            continue;
        let text = "";
        for (const b of shown[r])
            text += CP437[b];
        rowEls[r].textContent = text;
        dirty[r] = false;
    }
    cursorEl.style.transform = `translate(${cursorCol * 9}px, ${cursorRow * 16}px)`;
    if (panned)
        fit();
}

// The picture up by n rows, fewer than ROWS; the rows that come in at the
// bottom are given whole after it.
function scroll(n) {
    for (const rows of [rowEls, shown, dirty])
        rows.push(...rows.splice(0, n));
    moved = (moved + n) % ROWS;
}

function cells(row, column, bytes) {
    shown[row].set(bytes, column);
    dirty[row] = true;
}

// What changed has been given; drawn in the next frame.
function drawn(row, column) {
    cursorRow = row;
    cursorCol = column;
    if (!frame)
        frame = requestAnimationFrame(draw);
}

// A line alone on a blank screen, drawn at once.
function say(line) {
    for (const row of shown)
        row.fill(32);
    shown[0].set(Array.from(line, c => c.charCodeAt(0)));
    dirty.fill(true);
    cursorRow = cursorCol = 0;
    draw();
}
