// page.js -- the page around the game: its data files, sound switch, messages and the end
'use strict';

var Module = (function () {
    const message = document.getElementById('message');
    const muteButton = document.getElementById('mute-button');
    const ending = document.getElementById('ending');
    const playAgain = document.getElementById('play-again');
    const recordingButton = document.getElementById('recording-button');
    const muteKey = 'skyward.muted';
    const recordingNumberKey = 'skyward.recording';
    // Where the game being played, or the one just played, is being recorded.
    let recordingPath = null;

    function stored(key) {
        try {
            return localStorage.getItem(key);
        } catch (error) {
            return null;
        }
    }

    function store(key, value) {
        try {
            localStorage.setItem(key, value);
        } catch (error) {
            // A page without storage forgets the choice.
        }
    }

    // What the program writes to its output shows under the picture.
    function show(line) {
        message.textContent += (message.textContent ? '\n' : '') + line;
    }

    function showMuted(muted) {
        Module.muted = muted;
        muteButton.setAttribute('aria-pressed', String(muted));
        muteButton.textContent = muted ? 'Sound off' : 'Sound on';
    }

    // The data files go into the file system read-only; one the server lacks stays missing,
    // and the game says so as it would on a disk without it.
    function loadDataFiles() {
        const names = document.body.dataset.files.split(' ');
        for (const name of names) {
            const dependency = 'data ' + name;
            Module.addRunDependency(dependency);
            fetch(name)
                .then(function (response) {
                    return response.ok ? response.arrayBuffer() : null;
                })
                .catch(function () {
                    return null;
                })
                .then(function (bytes) {
                    if (bytes)
                        Module.FS.createDataFile('/', name, new Uint8Array(bytes), true, false,
                                                 false);
                    Module.removeRunDependency(dependency);
                });
        }
    }

    muteButton.addEventListener('click', function () {
        showMuted(!Module.muted);
        store(muteKey, Module.muted ? '1' : '0');
        if (Module.muted && Module.skywardAudio)
            Module.skywardAudio.silence();
    });

    // Numbered on from the last download, as the screenshots are, so that none overwrites
    // another.
    function nextRecordingName() {
        const number = Number(stored(recordingNumberKey) || 0) % 9999 + 1;
        store(recordingNumberKey, String(number));
        return 'skyward-' + String(number).padStart(4, '0') + '.rec';
    }

    // What the game has written so far: all of it once the game has ended.
    recordingButton.addEventListener('click', function () {
        const bytes = Module.FS.readFile(recordingPath);
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
        link.download = nextRecordingName();
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(function () { URL.revokeObjectURL(link.href); }, 1000);
    });

    // The game keeps Enter and Space from the page, so the button is pressed here.
    document.addEventListener('keydown', function (event) {
        const goOn = event.code == 'Enter' || event.code == 'NumpadEnter' || event.code == 'Space';
        if (!ending.hidden && goOn && !event.repeat && !event.altKey)
            playAgain.click();
    });

    return {
        canvas: document.getElementById('screen'),
        muted: false,
        preRun: [function () {
            showMuted(new URLSearchParams(location.search).has('mute') || stored(muteKey) == '1');
            loadDataFiles();
        }],
        print: show,
        printErr: show,
        // For tests and benchmarks: the screen's text and the last frame's trace, as the
        // headless host's text dump and --trace give them.
        screenText: function () {
            Module._skywardScreenText(Module.runningMachine || 0);
            return Module.answer;
        },
        traceRow: function () {
            Module._skywardTraceRow(Module.runningGame || 0);
            return Module.answer;
        },
        // A game has begun to write its recording at `path`.
        recordingStarted: function (path) {
            recordingPath = path;
            recordingButton.disabled = false;
        },
        // The program has ended with `status`: offer a new game, and start it on request.
        offerPlayAgain: function (status, playAgainNow) {
            Module.endStatus = status;
            ending.hidden = false;
            playAgain.focus();
            playAgain.onclick = function () {
                ending.hidden = true;
                message.textContent = '';
                Module.endStatus = undefined;
                playAgainNow();
            };
        },
    };
})();
