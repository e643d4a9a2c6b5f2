// watch_bar.js -- the controls of a watched replay: pause, step, speed, restart, the time and a
// bar to jump with, stop, and a link to share
import {Module, on} from './bridge.js';
import {shareAddress} from './board_client.js';
import {tell} from './messages.js';
import {endRun, onReplay, onReplayTitle, watchAgainFrom} from './runs.js';
import {clockText} from './text.js';
import {byId} from './elements.js';

const watchBar = byId('watch-bar');
const watchTitle = byId('watch-title');
const watchShare = byId('watch-share');
const replayPauseButton = byId('watch-pause');
const stepButton = byId('watch-step');
const speedChoice = byId('watch-speed');
const seekBar = byId('watch-seek');
const watchTime = byId('watch-time');

// The replay running: {first, last}.
let shownReplay = null;
let pausedWanted = false;
// A jump while paused: the second it lands on, where the replay pauses again.
let landing = null;
// The bar in a finger's or the mouse's hold, or moved and not yet let go: it shows where it
// is held, not the replay's time, until its change jumps there.
let seekHeld = false;
let seekMoved = false;

function showPaused(paused) {
    pausedWanted = paused;
    replayPauseButton.setAttribute('aria-pressed', String(paused));
    replayPauseButton.textContent = paused ? 'Go on' : 'Pause';
    stepButton.disabled = !paused;
}

function position() {
    return Module._skywardReplayPosition();
}

function showPosition() {
    if (!shownReplay)
        return;
    if (!seekHeld && !seekMoved)
        seekBar.value = position();
    watchTime.textContent = clockText(Number(seekBar.value) - shownReplay.first) + ' / ' +
                            clockText(shownReplay.last - shownReplay.first);
    requestAnimationFrame(showPosition);
}

// On the recording's clock: forward, the replay runs on unseen to it; back, it starts
// again and runs on to it.
function jumpTo(seconds) {
    if (seconds < position()) {
        watchAgainFrom(seconds);
        return;
    }
    Module._skywardReplaySeek(seconds);
    if (pausedWanted) {
        landing = seconds;
        Module._skywardReplayPause(0);
    }
}

// Each frame the program finishes: a jump made while paused pauses again where it lands.
on('presentCount', function () {
    if (landing !== null && shownReplay && position() >= landing) {
        landing = null;
        Module._skywardReplayPause(1);
    }
});

function replayStarted(replay) {
    shownReplay = {first: replay.first, last: replay.last};
    if (!replay.again)
        showPaused(false);
    document.body.classList.add('watching');
    watchBar.hidden = false;
    watchTitle.textContent = replay.title;
    watchShare.hidden = replay.id === undefined;
    if (replay.id !== undefined)
        watchShare.href = shareAddress(replay.id);
    seekBar.min = replay.first;
    seekBar.max = replay.last;
    seekBar.value = replay.first;
    Module._skywardReplaySpeed(Number(speedChoice.value));
    Module._skywardReplayPause(pausedWanted ? 1 : 0);
    if (replay.seekTo >= 0)
        jumpTo(replay.seekTo);
    requestAnimationFrame(showPosition);
}

function replayEnded() {
    shownReplay = null;
    landing = null;
    document.body.classList.remove('watching');
    watchBar.hidden = true;
}

onReplay(function (replay) {
    if (replay)
        replayStarted(replay);
    else
        replayEnded();
});
onReplayTitle(function (title) { watchTitle.textContent = title; });

replayPauseButton.addEventListener('click', function () {
    showPaused(!pausedWanted);
    landing = null;
    Module._skywardReplayPause(pausedWanted ? 1 : 0);
});
stepButton.addEventListener('click', function () { Module._skywardReplayStep(); });
speedChoice.addEventListener('change', function () {
    Module._skywardReplaySpeed(Number(speedChoice.value));
});
byId('watch-restart').addEventListener('click', function () { watchAgainFrom(-1); });
seekBar.addEventListener('pointerdown', function () { seekHeld = true; });
// Let go wherever the pointer is by then.
for (const type of ['pointerup', 'pointercancel'])
    window.addEventListener(type, function () { seekHeld = false; });
seekBar.addEventListener('input', function () { seekMoved = true; });
seekBar.addEventListener('change', function () {
    seekMoved = false;
    jumpTo(Number(seekBar.value));
});
byId('watch-stop').addEventListener('click', endRun);
// The link copied where the browser lets the page write to the clipboard, else followed.
watchShare.addEventListener('click', function (event) {
    if (!navigator.clipboard)
        return;
    event.preventDefault();
    navigator.clipboard.writeText(watchShare.href).then(function () {
        tell('Copied the link to this game: ' + watchShare.href);
    }, function () {
        tell('The link to this game: ' + watchShare.href);
    });
});
