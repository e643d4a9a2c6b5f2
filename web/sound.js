// sound.js -- the program's speaker woken by the player's first key or tap, and the mute button
import {Module} from './bridge.js';
import {store, stored} from './storage.js';

const muteButton = document.getElementById('mute-button');
const muteKey = 'skyward.muted';
let soundStarted = false;

// Whether the page starts muted: asked for in its address, or chosen last time.
export const startsMuted = new URLSearchParams(location.search).has('mute') || stored(muteKey) == '1';

// Browsers let a page sound only after the player did something on it: each key, tap and
// click wakes the speaker. True at the first that did.
export function wakeSound() {
    const audio = Module.skywardAudio;
    if (!audio)
        return false;
    audio.wake();
    if (soundStarted)
        return false;
    soundStarted = true;
    return true;
}

export function soundHasStarted() {
    return soundStarted;
}

function showMuteButton(muted) {
    muteButton.setAttribute('aria-pressed', String(muted));
    muteButton.textContent = muted ? 'Sound off' : 'Sound on';
}

muteButton.addEventListener('click', function () {
    Module.muted = !Module.muted;
    showMuteButton(Module.muted);
    store(muteKey, Module.muted ? '1' : '0');
    if (Module.muted && Module.skywardAudio)
        Module.skywardAudio.silence();
});

showMuteButton(startsMuted);
