// bridge.js -- every name that the page and the program pass between them on Module, one line
// each, and the program's events, to which any part of the page may listen
//
// The program's calls to the page are in hosts/web/web_bridge.cpp but for those of its own
// objects (the clock, the speaker, the screen, the folder), which live in their host files.
// A name used on Module anywhere but missing here fails scripts/test (check_bridge.mjs).

// The program calls these on Module; each is an event to the page's listeners (`on`).
export const programEvents = [
    'offerPlayAgain',  // (status, wake) the program has ended; wake(0) plays again, wake(1) watches
    'recordingStarted',  // (path) a game has begun to write its recording at path
    'gameStarting',  // (wake) a game is about to start; wake(ticket) once its session is open
    'replayStarted',  // (first, last) a watched replay begins; its clock goes from first to last
    'replayEnded',  // (status, message) a watched replay has ended or was refused, message says why
    'showPaused',  // (paused) the program has paused or goes on (web_clock.cpp)
    'placePicture',  // (video, place) the program fitted its picture to #stage (web_video.h)
];

// The program sets these on Module; a count is an event at each change too.
export const programCounts = [
    'shownCount',  // the frames put on #screen so far; the first is the title (web_video.cpp)
    'presentCount',  // the frames the program finished so far (web_video.cpp)
];
export const programValues = [
    'shownFrame',  // {count, time}: the frame on #screen and the refresh that put it there
    'firstPresentAt',  // performance.now() when the first frame was shown
    'paused',  // whether the program is paused (web_clock.cpp)
    'answer',  // the text of the program's last answer to a question below
    'runningMachine',  // the running machine, for _skywardScreenText; 0 when none runs
    'runningGame',  // the running game, for _skywardTraceRow; 0 when none runs
    'skywardClock',  // the program's clock, which stands still while hidden or paused (web_clock.cpp)
    'skywardAudio',  // the program's speaker: wake(), silence() (web_audio.cpp)
    'skywardFiles',  // the program's folder: add(path, bytes), read(path) (web_files.js)
    'skywardScreen',  // the frames on their way to #screen, newest the last (web_video.cpp)
];

// The page sets these on Module for the program's runtime, which reads them as it starts (the
// build's INCOMING_MODULE_JS_API).
export const runtimeValues = [
    'canvas',  // #screen, where the program puts its frames
    'preRun',  // the runtime's calls before main: the data files put in the folder
    'print',  // a line of the program's output
    'printErr',  // a line of the program's error output
    'instantiateWasm',  // the runtime's start of the code the page fetched already
    'onAbort',  // the program stopped on an error
];

// The page sets these on Module for the program, and for tests.
export const pageValues = [
    'muted',  // whether the sound is off
    'startTookPadPress',  // the start layer took a pad's press, which the program keeps from the game
    'endStatus',  // the status the program ended with, while the page offers Play again
    'screenText',  // () the running machine's screen as text, for tests
    'traceRow',  // () the running game's last trace row, for tests
];

// The program's exports and runtime methods that the page calls.
export const programExports = [
    '_skywardFitPicture',  // (video) fits the picture to #stage again
    '_skywardListenToPads',  // () listens to gamepads from now on
    '_skywardScreenText',  // (machine) puts the screen as text in answer
    '_skywardTraceRow',  // (game) puts the last trace row in answer
    '_skywardEndRun',  // () ends the game or replay running, as a closed window would
    '_skywardReplaySpeed',  // (speed) recorded seconds a second
    '_skywardReplayPause',  // (paused) the viewer pauses (1) or goes on (0)
    '_skywardReplayStep',  // () one more picture while paused
    '_skywardReplaySeek',  // (seconds) runs on unseen to that second of the recording's clock
    '_skywardReplayPosition',  // () the recording's clock now
    'addRunDependency',  // (name) the program waits for name before main
    'removeRunDependency',  // (name) name has come
];

const listeners = new Map();

// Calls `listener` at each event `name`, after those that listened before it.
export function on(name, listener) {
    if (!programEvents.includes(name) && !programCounts.includes(name))
        throw new Error('no event ' + name + ' on the bridge');
    if (!listeners.has(name))
        listeners.set(name, []);
    listeners.get(name).push(listener);
}

function emit(name, args) {
    for (const listener of listeners.get(name) || [])
        listener(...args);
}

function counted(module, name) {
    let count = 0;
    Object.defineProperty(module, name, {
        configurable: true,
        enumerable: true,
        get: function () { return count; },
        set: function (value) {
            count = value;
            emit(name, [value]);
        },
    });
}

// The Module that the program's runtime takes up when it starts, global as it looks for it.
export const Module = {};
for (const name of programEvents)
    Module[name] = function (...args) { emit(name, args); };
for (const name of programCounts)
    counted(Module, name);
globalThis.Module = Module;

// Puts the page's `values` on Module before the program starts.
export function givePageValues(values) {
    const names = Object.keys(values);
    for (const name of names) {
        if (!runtimeValues.includes(name) && !pageValues.includes(name))
            throw new Error('no page value ' + name + ' on the bridge');
    }
    for (const name of names)
        Module[name] = values[name];
}
