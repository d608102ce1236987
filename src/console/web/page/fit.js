// Fitting to the viewport: the screen at its 4:3 shape, as large as the
// window's visual viewport holds it, or where its rows would be too small to
// read, as wide as the viewport, moved so that the cursor's row shows.
const crt = document.getElementById("crt");

// Rows shorter than this many CSS pixels cannot be read: where the
// whole screen would need them, as on a phone in landscape with its
// keyboard up, it fits the width instead.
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
    const rowBottom = (cursorRow + 1) * height / ROWS;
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
