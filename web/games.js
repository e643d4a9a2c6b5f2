// games.js -- each game played in a session of the score board: opened as it starts, ended as the
// program ends, with its recording and what it reached kept for Submit score
import {Module} from './bridge.js';
import {boardApi, endSession, openSession, sleep} from './board_client.js';
import {gameFigures} from './recording_figures.js';
import {checkpointCode, checksumSize, codeBits, endCode, magic, pumpCode, taggedCode} from './recording_codes.js';

const codes = {magic, checksumSize, codeBits, pumpCode, endCode, checkpointCode, taggedCode};

// The game being played: its recording's path, its session, and the seconds the clock had
// stood still at its start.
let playing = null;
// The game last ended: its recording, its session (ended), what it reached, its pauses.
let lastGame = null;

// Seconds of the wall clock less those of the program's clock, which stands still while
// the game is paused or hidden: a recording's clock does not count them, a session does.
function stillSeconds() {
    const clock = Module.skywardClock;
    return performance.now() / 1000 - (clock ? clock.now() : 0);
}

// The session of the game about to start, opened before its clock starts.
let opening = null;
// How long a game waits for its session before it starts without a ticket.
const longestTicketWait = 5000;

function noSession() {
    return Promise.resolve({refusal: 'there is no board here'});
}

// Opens the session of the game about to start, unless a share link replaces that game at
// once (`replaced`): its ticket (the time of day its clock starts at, in hundredths), or -1.
export function openGameSession(replaced) {
    opening = boardApi() && !replaced ? openSession() : noSession();
    const ticket = opening.then(function (session) { return session.id ? session.ticket : -1; });
    return Promise.race([ticket, sleep(longestTicketWait).then(function () { return -1; })]);
}

// A game that a share link replaces at once (`replaced`) has no session.
export function startGame(recordingPath, replaced) {
    playing = {recordingPath: recordingPath, replaced: replaced,
               opening: !replaced && opening ? opening : noSession(), stillAtStart: stillSeconds()};
    opening = null;
}

// The program has ended with `status`: the game played, if one was, is the last game.
export function finishGame(status) {
    if (!playing)
        return;
    if (playing.replaced) {
        playing = null;
        return;
    }
    const recording = Module.skywardFiles.read(playing.recordingPath);
    lastGame = {
        status: status,
        recording: recording,
        pausedSeconds: stillSeconds() - playing.stillAtStart,
        ended: endSession(playing.opening),
        figures: gameFigures(recording, codes),
        session: null,
        sent: false,
    };
    playing = null;
}

export function gamePlaying() {
    return playing !== null;
}

export function lastGamePlayed() {
    return lastGame;
}
