// The bell: the PC speaker's, a short square wave for each bell, one after
// another, for a bell the program writes and for a key past the line's limit.
// The audio runs only while a tone is to sound, as a running one costs the
// browser time even in silence: suspended when the last tone is over, and
// closed then once the program has ended.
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
    // A bell of the program's output rings after those before it. A key
    // refused rings only where no bell is waiting or sounding, as DOS's full
    // keyboard buffer bounds them: a key held past the line's limit leaves
    // no bells to ring on once it is let go.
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
