// page.js -- the page around the game: loading, the picture, the controls, messages and the end
'use strict';

var Module = (function () {
    const byId = document.getElementById.bind(document);
    const stage = byId('stage');
    const picture = byId('picture');
    const screen = byId('screen');
    const startLayer = byId('start');
    const startText = byId('start-text');
    const loadingBar = byId('loading-bar');
    const pausedLayer = byId('paused');
    const ending = byId('ending');
    const playAgain = byId('play-again');
    const trouble = byId('trouble');
    const troubleText = byId('trouble-text');
    const controls = byId('controls');
    const message = byId('message');
    const muteButton = byId('mute-button');
    const pauseButton = byId('pause-button');
    const recordingButton = byId('recording-button');
    // The buttons that are the game's keys: a press there is the game's, as one on #picture.
    const gameKeys = [byId('enter-button'), byId('escape-button')];
    const muteKey = 'skyward.muted';
    const recordingNumberKey = 'skyward.recording';
    const hints = {
        keyboard: 'Space steers, Enter goes on, Escape ends',
        touch: 'Tap the picture to steer; Enter goes on, Esc ends',
        pad: 'A steers, Start goes on, Back ends',
    };
    const padGoOnButtons = [0, 9];  // A and Start of a standard pad
    let device = matchMedia('(pointer: coarse)').matches ? 'touch' : 'keyboard';
    let soundStarted = false;
    // Where the game being played, or the one just played, is being recorded.
    let recordingPath = null;
    // The program's video and where it last placed the picture, once it has.
    let fittedVideo = 0;
    let place = null;
    let shownCount = 0;
    // Keys whose press the page kept from the game: their release is kept too.
    const keptKeys = new Set();
    // A tap or click that started the game, kept from it until it ends.
    let pressKept = false;
    const troubles = new Set();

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

    // The program's own lines to its error output begin with its name; the rest is the
    // toolchain's, for the console.
    function showError(line) {
        if (line.startsWith('skyward: '))
            show(line);
        else
            console.error(line);
    }

    function showTrouble(line) {
        troubles.add(line);
        troubleText.textContent = Array.from(troubles).join('\n');
        trouble.hidden = false;
    }

    function cannotStart(line) {
        startLayer.hidden = true;
        showTrouble(line);
    }

    function cannotLoadGame(name) {
        cannotStart('Could not load the game: ' + name + ' did not arrive. ' +
                    'Check the connection and reload.');
    }

    // -- Loading: the game's code and data files come at once, counted into the bar.

    const preloads = document.querySelectorAll('link[rel=preload][data-bytes]');
    const expectedBytes = Array.from(preloads).reduce(function (sum, link) {
        return sum + Number(link.dataset.bytes);
    }, 0);
    let receivedBytes = 0;

    function received(count) {
        receivedBytes += count;
        loadingBar.value = Math.min(1, receivedBytes / expectedBytes);
    }

    // A promise that never settles: what waits on it never starts.
    function never() {
        return new Promise(function () {});
    }

    // `name` fetched, its body counted as it comes, as a response of `type`; rejects when the
    // server does not have it.
    function fetchCounted(name, type) {
        return fetch(name).then(function (response) {
            if (!response.ok)
                throw new Error(name + ': ' + response.status + ' ' + response.statusText);
            const reader = response.body.getReader();
            const body = new ReadableStream({
                pull: function (controller) {
                    return reader.read().then(function (chunk) {
                        if (chunk.done) {
                            controller.close();
                            return;
                        }
                        received(chunk.value.byteLength);
                        controller.enqueue(chunk.value);
                    });
                },
            });
            return new Response(body, {headers: {'Content-Type': type}});
        });
    }

    // Compiled as it arrives, whatever type the server gave it.
    const gameCode = fetchCounted('skyward.wasm', 'application/wasm').then(
        function (response) {
            return WebAssembly.compileStreaming(response).catch(function (error) {
                console.error(error);
                cannotStart('Could not load the game: what came as skyward.wasm is not the ' +
                            "game's code. Reload, or tell the site's keeper.");
                return never();
            });
        },
        function (error) {
            console.error(error);
            cannotLoadGame('skyward.wasm');
            return never();
        });

    // Each data file's bytes, or null for one that did not come: the game then says so as it
    // would on a disk without it.
    const dataFiles = document.body.dataset.files.split(' ').map(function (name) {
        const bytes = fetchCounted(name, 'application/octet-stream')
            .then(function (response) { return response.arrayBuffer(); })
            .then(function (buffer) { return new Uint8Array(buffer); }, function (error) {
                console.error(error);
                showTrouble('Could not load the picture ' + name + '.');
                return null;
            });
        return {name: name, bytes: bytes};
    });

    function loadDataFiles() {
        for (const file of dataFiles) {
            const dependency = 'data ' + file.name;
            Module.addRunDependency(dependency);
            file.bytes.then(function (bytes) {
                if (bytes)
                    Module.skywardFiles.add(file.name, bytes);
                Module.removeRunDependency(dependency);
            });
        }
    }

    window.addEventListener('error', function (event) {
        if (event.target instanceof HTMLScriptElement && event.target.getAttribute('src') == 'skyward.js')
            cannotLoadGame('skyward.js');
    }, true);

    // -- The picture: the program's #screen, never shown, enlarged onto #picture, which the
    // browser scales to its frame (see web_video.h).

    function placeCanvas(canvas) {
        const ratio = place.ratio;
        // Whole device pixels of the page, wherever #stage begins.
        const box = stage.getBoundingClientRect();
        const left = Math.round((box.left + place.x / ratio) * ratio) / ratio - box.left;
        const top = Math.round((box.top + place.y / ratio) * ratio) / ratio - box.top;
        canvas.style.left = left + 'px';
        canvas.style.top = top + 'px';
        canvas.style.width = place.width / ratio + 'px';
        canvas.style.height = place.height / ratio + 'px';
    }

    // Drawn at the display's refresh, so it goes to the display at once rather than through
    // the page's own compositing, which costs a copy of the large #picture every frame.
    const pictureContext = picture.getContext('2d', {alpha: false, desynchronized: true});

    function showFrame() {
        if (!place)
            return;
        pictureContext.imageSmoothingEnabled = false;
        pictureContext.drawImage(screen, 0, 0, picture.width, picture.height);
    }

    function placePicture(video, newPlace) {
        fittedVideo = video;
        place = newPlace;
        if (picture.width != place.enlargedWidth || picture.height != place.enlargedHeight) {
            picture.width = place.enlargedWidth;
            picture.height = place.enlargedHeight;
        }
        const exact = place.enlargedWidth == place.width && place.enlargedHeight == place.height;
        picture.classList.toggle('exact', exact);
        placeCanvas(picture);
        picture.hidden = false;
        showFrame();
    }

    new ResizeObserver(function () {
        if (fittedVideo)
            Module._skywardFitPicture(fittedVideo);
    }).observe(stage);

    // The page as an app (install.js), once the game has what it needs to start.
    function loadInstaller() {
        const script = document.createElement('script');
        script.src = 'install.js';
        document.head.appendChild(script);
    }

    // The program counts each frame it puts on #screen; the first one is the title. The page
    // is ready in a task of its own after it: the browser's first listener to the pads starts
    // its gamepad service, which can hold the page for tens of milliseconds.
    function frameShown() {
        showFrame();
        if (startText.dataset.state != 'loading')
            return;
        startText.dataset.state = 'shown';
        setTimeout(becomeReady);
    }

    function becomeReady() {
        loadInstaller();
        listenToPads();
        startText.dataset.state = 'ready';
        startText.textContent = 'Tap or press a key to start';
        loadingBar.hidden = true;
        // A pad in use already plays on without it.
        startLayer.hidden = startLayer.hidden || device == 'pad';
    }

    // -- The controls: the hint for the device at hand, the start layer, keys on buttons.

    function showControls() {
        const soundHint = device == 'pad' && !soundStarted ? ' · Tap or press a key for sound' : '';
        controls.textContent = hints[device] + soundHint;
    }

    function useDevice(used) {
        if (device != used) {
            device = used;
            showControls();
        }
    }

    function wakeSound() {
        const audio = Module.skywardAudio;
        if (!audio)
            return;
        audio.wake();
        if (!soundStarted) {
            soundStarted = true;
            showControls();
        }
    }

    // The start layer over the title: from the title's first frame on, not only once the page
    // is ready a task later, or a key in between would reach the game under the layer.
    function startShown() {
        return !startLayer.hidden && startText.dataset.state != 'loading';
    }

    function isGoOnKey(event) {
        return event.code == 'Enter' || event.code == 'NumpadEnter' || event.code == 'Space';
    }

    // Moving around the page and the browser's own keys do not start the game.
    function startsGame(event) {
        return !event.ctrlKey && !event.altKey && !event.metaKey &&
               !/^(Tab|Shift|Control|Alt|Meta|OS|CapsLock|F\d+$)/.test(event.code);
    }

    // Kept from the game, which listens on the window too, later; the browser still acts.
    function keepKey(event) {
        keptKeys.add(event.code);
        event.stopImmediatePropagation();
    }

    function takeKey(event) {
        keepKey(event);
        event.preventDefault();
    }

    function onKeyDown(event) {
        useDevice('keyboard');
        wakeSound();
        const focusedButton = event.target instanceof HTMLButtonElement ||
                              event.target instanceof HTMLAnchorElement;
        const focusedField = event.target instanceof HTMLInputElement ||
                             event.target instanceof HTMLSelectElement;
        if (focusedField) {
            // What is typed in a field is the field's, never the game's.
            keepKey(event);
        } else if (focusedButton && isGoOnKey(event) && !event.altKey) {
            // A key held down, say from the game's last screen onto Play again, presses once.
            if (event.repeat)
                event.preventDefault();
            keepKey(event);
        } else if (event.code == 'Tab') {
            keepKey(event);
        } else if (startShown()) {
            if (startsGame(event)) {
                startLayer.hidden = true;
                takeKey(event);
            }
        } else if (!ending.hidden && isGoOnKey(event) && !event.repeat && !event.altKey) {
            takeKey(event);
            playAgain.click();
        }
    }

    function onKeyUp(event) {
        if (keptKeys.delete(event.code))
            event.stopImmediatePropagation();
    }

    function takePress(event) {
        event.stopPropagation();
        event.preventDefault();
    }

    // A press off the buttons gives the keys back to the game; a click on a button does not
    // take them (only Tab does).
    function onPress(event) {
        if (event.type == 'mousedown' && event.button != 0)
            return;
        if (event.type == 'touchstart')
            useDevice('touch');
        wakeSound();
        const button = event.target instanceof Element && event.target.closest('button');
        if (!button && document.activeElement instanceof HTMLButtonElement)
            document.activeElement.blur();
        if (button && event.type == 'mousedown')
            event.preventDefault();
        // The arcade's panels take their own presses (arcade.js): a tap there starts nothing.
        if (event.target instanceof Element && event.target.closest('[data-own-presses]'))
            return;
        if (startShown() && (!button || gameKeys.includes(button))) {
            startLayer.hidden = true;
            pressKept = true;
            takePress(event);
        }
    }

    function onRelease(event) {
        if (!pressKept)
            return;
        takePress(event);
        pressKept = event.type == 'touchend' && event.touches.length > 0;
    }

    // Before the program's own handlers, which it adds to the window later.
    const early = {capture: true, passive: false};
    window.addEventListener('keydown', onKeyDown, early);
    window.addEventListener('keyup', onKeyUp, early);
    for (const type of ['touchstart', 'mousedown'])
        window.addEventListener(type, onPress, early);
    for (const type of ['touchend', 'touchcancel', 'mouseup'])
        window.addEventListener(type, onRelease, early);
    // The browser tells of a pad at its first press, which only takes the start layer away,
    // as a key's does: the program keeps that press from the game (web_input.h), and listens
    // after the page.
    function listenToPads() {
        window.addEventListener('gamepadconnected', function () {
            useDevice('pad');
            if (startShown()) {
                startLayer.hidden = true;
                Module.startTookPadPress = true;
            }
        });
        Module._skywardListenToPads();
    }

    // -- The tools.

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

    pauseButton.addEventListener('click', function () {
        if (Module.skywardPause)
            Module.skywardPause();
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
        const bytes = Module.skywardFiles.read(recordingPath);
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
        link.download = nextRecordingName();
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(function () { URL.revokeObjectURL(link.href); }, 1000);
    });

    byId('reload-button').addEventListener('click', function () { location.reload(); });

    // -- The end: Play again by Enter, Space, a click, or a pad's A or Start.

    function padGoOnPresses() {
        const presses = [];
        for (const pad of navigator.getGamepads ? navigator.getGamepads() : []) {
            for (const button of padGoOnButtons) {
                if (pad && pad.buttons[button] && pad.buttons[button].pressed)
                    presses.push(pad.index + ':' + button);
            }
        }
        return presses;
    }

    // A button already held when the end came counts once it is let go and pressed again.
    function watchPadsForPlayAgain() {
        let held = padGoOnPresses();
        const poll = function () {
            if (ending.hidden)
                return;
            const now = padGoOnPresses();
            if (now.some(function (press) { return !held.includes(press); })) {
                playAgain.click();
                return;
            }
            held = now;
            requestAnimationFrame(poll);
        };
        requestAnimationFrame(poll);
    }

    const startsMuted = new URLSearchParams(location.search).has('mute') || stored(muteKey) == '1';
    showMuteButton(startsMuted);
    showControls();

    const module = {
        canvas: screen,
        muted: startsMuted,
        preRun: [loadDataFiles],
        print: show,
        printErr: showError,
        instantiateWasm: function (imports, receive) {
            gameCode
                .then(function (code) {
                    return WebAssembly.instantiate(code, imports).then(function (instance) {
                        receive(instance, code);
                    });
                })
                .catch(function (error) {
                    console.error(error);
                    cannotStart('Could not start the game: its files do not match. Reload.');
                });
            return {};
        },
        onAbort: function () {
            showTrouble('The game stopped on an error. Reload to play again.');
        },
        placePicture: placePicture,
        // The program pauses and goes on (Module.paused says which).
        showPaused: function (paused) {
            pausedLayer.hidden = !paused;
            pauseButton.textContent = paused ? 'Go on' : 'Pause';
        },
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
        // Local storage, or nothing where the page has none; the arcade's too.
        stored: stored,
        store: store,
        // A game has begun to write its recording at `path`.
        recordingStarted: function (path) {
            recordingPath = path;
            recordingButton.disabled = false;
        },
        // The program has ended with `status`: offer a new game, and start it on request.
        offerPlayAgain: function (status, playAgainNow) {
            Module.endStatus = status;
            startLayer.hidden = true;
            ending.hidden = false;
            playAgain.focus();
            playAgain.onclick = function () {
                ending.hidden = true;
                message.textContent = '';
                Module.endStatus = undefined;
                playAgainNow();
            };
            watchPadsForPlayAgain();
        },
    };
    Object.defineProperty(module, 'shownCount', {
        enumerable: true,
        get: function () { return shownCount; },
        set: function (count) {
            shownCount = count;
            if (count > 0)
                frameShown();
        },
    });
    return module;
})();
