// runs.js -- what the program runs at each of its ends: a new game, or a recording put in its
// folder to watch; the game or replay running, and the one watched last to watch again
import {Module, on} from './bridge.js';
import {showBoardTab} from './board_tab.js';
import {leaveEnd, offerPlayAgain} from './ending.js';
import {finishGame, gamePlaying, lastGamePlayed, openGameSession, startGame} from './games.js';
import {tell} from './messages.js';
import {refusedStatus, verdictText} from './text.js';
import {byId, startLayer} from './elements.js';

const watchVerdict = byId('watch-verdict');
const watchAgain = byId('watch-again');
const watchPath = '/watch.rec';
// What the program is woken with at its end (app/web_main.cpp).
const playChoice = 0;
const watchChoice = 1;

// The program's wake-up while it waits at its end, and the status it ended with.
let wakeProgram = null;
let endStatus = 0;
// What to watch once the program waits at its end: {bytes (a promise of them), title, id
// (the board's, or undefined), seekTo (a second to jump to, or -1), again (a restart,
// which keeps the viewer's pause)}.
let nextWatch = null;
// The recording watched last, to watch again: as nextWatch, with its bytes.
let watched = null;
// The replay running: {first, last}.
let watching = null;
// The page ends the replay itself (Stop, Restart, a jump back): its end is no verdict.
let endingOnPurpose = false;
const endListeners = [];
const replayListeners = [];
const titleListeners = [];

// Calls `listener(lastGame)` whenever the end is offered, after a game or a replay.
export function onEndOffered(listener) {
    endListeners.push(listener);
}

// Calls `listener(replay)` as a replay starts ({first, last, title, id, seekTo, again}) and
// `listener(null)` as it ends.
export function onReplay(listener) {
    replayListeners.push(listener);
}

// Calls `listener(title)` when the replay running has a title told later.
export function onReplayTitle(listener) {
    titleListeners.push(listener);
}

function leaveEnding(choice) {
    const wake = wakeProgram;
    wakeProgram = null;
    leaveEnd();
    wake(choice);
}

function offerEnd() {
    offerPlayAgain(endStatus, function () { leaveEnding(playChoice); });
    const lastGame = lastGamePlayed();
    const again = watched ||
                  (lastGame && {bytes: lastGame.recording, title: 'Your game', id: lastGame.entryId});
    watchAgain.hidden = !again;
    watchAgain.textContent = watched ? 'Watch again' : 'Watch this game';
    watchAgain.onclick = function () { watch(again.bytes, again.title, again.id); };
    for (const listener of endListeners)
        listener(lastGame);
}

export function endRun() {
    endingOnPurpose = watching !== null;
    Module._skywardEndRun();
}

function startNextWatch() {
    const next = nextWatch;
    nextWatch = null;
    leaveEnd();
    Promise.resolve(next.bytes).then(function (bytes) {
        watched = Object.assign(next, {bytes: bytes});
        Module.skywardFiles.add(watchPath, bytes);
        leaveEnding(watchChoice);
    }, function (error) {
        tell(error.message);
        offerEnd();
    });
}

// Plays `request.bytes` (a promise of the recording) as soon as the program can: at once
// at its end, after the game or replay running now has been ended, or after its first game.
function watchSoon(request) {
    showBoardTab(false);
    nextWatch = request;
    if (wakeProgram)
        startNextWatch();
    else if (gamePlaying() || watching)
        endRun();
}

// A recording to watch from its start, with the page's controls as at first; `id` is the
// board's, for a link to share.
export function watch(bytes, title, id) {
    watchSoon({bytes: bytes, title: title, id: id, seekTo: -1, again: false});
}

// The recording watched now from its start again, on to `seekTo` when that is not -1, with
// the viewer's pause and speed.
export function watchAgainFrom(seekTo) {
    watchSoon({bytes: watched.bytes, title: watched.title, id: watched.id, seekTo: seekTo, again: true});
}

// A share link's game, watched once the program's first game is under way; its title comes
// when the board has told it (`titled`, a promise).
export function watchFirst(request, titled) {
    nextWatch = request;
    titled.then(function (title) {
        request.title = title;
        if (watched !== request || !watching)
            return;
        for (const listener of titleListeners)
            listener(title);
    }).catch(function () {});
}

// A game's clock starts at its session's ticket: the program waits for it.
on('gameStarting', function (wake) {
    openGameSession(nextWatch !== null).then(wake);
});

on('recordingStarted', function (path) {
    watched = null;
    watchVerdict.hidden = true;
    // The program's first game, when a share link asks for another at once.
    const replaced = nextWatch !== null;
    startGame(path, replaced);
    if (replaced)
        setTimeout(endRun);
});

on('offerPlayAgain', function (status, wake) {
    wakeProgram = wake;
    endStatus = status;
    finishGame(status);
    if (nextWatch)
        startNextWatch();
    else
        offerEnd();
});

on('replayStarted', function (first, last) {
    watching = {first: first, last: last};
    endingOnPurpose = false;
    startLayer.hidden = true;
    watchVerdict.hidden = true;
    for (const listener of replayListeners)
        listener(Object.assign({}, watching, watched));
});

on('replayEnded', function (status, message) {
    watchVerdict.hidden = endingOnPurpose;
    watchVerdict.textContent = verdictText(status, message);
    if (status == refusedStatus)
        watched = null;
    watching = null;
    endingOnPurpose = false;
    for (const listener of replayListeners)
        listener(null);
});
