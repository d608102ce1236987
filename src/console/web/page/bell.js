// The bell: the PC speaker's, a short square wave for each bell, one after
// another, for a bell the program writes and for a key past the line's limit.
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
