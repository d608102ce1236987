// The start and the end: on the first gesture, full screen where allowed,
// Keyboard Lock in it, sound, then the program; at the end, the keys given
// back and each part stopped. A browser allows full screen and sound only
// in a gesture; full screen refused is asked for once more, at the next
// gesture (asked at every key, a browser that keeps refusing it would keep
// redrawing its window, and may drop keys meanwhile), and sound at every
// gesture until it plays.
let started = false;
// Whether the program has ended, or cannot start: set here alone, by
// ended(); after it nothing is taken, asked for or focused.
let over = false;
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

function gesture() {
    if (over)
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

// The program is ready, to start now or at the first gesture.
function ready() {
    loaded = true;
    if (started)
        Module.callMain([]);
}

// The end, the program's or a start that cannot be made: each part stops
// its own work.
function ended() {
    over = true;
    try {
        if (navigator.keyboard && navigator.keyboard.unlock)
            navigator.keyboard.unlock();
    } catch (e) {
        // Nothing was locked.
    }
    dropKeys();
    bell.close();
    stopBlink();
    // Nor does the keyboard's box keep the focus, where its caret would go
    // on blinking unseen.
    keys.blur();
}

// A start that cannot be made says so at once, on the screen, before
// anyone is fooled by a black page that takes no keys.
function failed() {
    ended();
    say("prankshell cannot start: this browser does not run its WebAssembly");
}

// A DOS screen has no mouse pointer: it is hidden while the joke plays,
// and comes back when the mouse moves.
document.addEventListener("mousemove", () => document.body.classList.remove("playing"));

// A click or a tap starts the program, and brings up an on-screen
// keyboard where there is one; but text being selected for copying
// stays selected. After the end, it does neither.
document.addEventListener("click", () => {
    if (over)
        return;
    gesture();
    if (document.activeElement !== keys && getSelection().isCollapsed)
        keys.focus({ preventScroll: true });
});
