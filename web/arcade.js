// arcade.js -- the page as an arcade: each game in a session of the score board, Submit score
// after it (or later, when the board cannot take it now), the board beside the picture (a tab
// on phones), and any game watched in the page: from the board, a share link, a file opened or
// dropped. Everything from the board or a recording is shown as text, never as markup.
'use strict';

(function () {
    const byId = document.getElementById.bind(document);
    const startLayer = byId('start');
    const ending = byId('ending');
    const board = byId('board');
    const boardButton = byId('board-button');
    const boardNote = byId('board-note');
    const boardTable = byId('board-table');
    const boardRows = byId('board-rows');
    const periodButtons = Array.from(document.querySelectorAll('#board-periods button'));
    const arcadeStatus = byId('arcade-status');
    const submitForm = byId('submit-form');
    const nameField = byId('player-name');
    const submitButton = byId('submit-button');
    const submitNote = byId('submit-note');
    const watchVerdict = byId('watch-verdict');
    const watchAgain = byId('watch-again');
    const dropHint = byId('drop-hint');
    const watchBar = byId('watch-bar');
    const watchTitle = byId('watch-title');
    const watchShare = byId('watch-share');
    const pauseButton = byId('watch-pause');
    const stepButton = byId('watch-step');
    const speedChoice = byId('watch-speed');
    const seekBar = byId('watch-seek');
    const watchTime = byId('watch-time');

    const nameKey = 'skyward.name';
    const mineKey = 'skyward.mine';
    const watchPath = '/watch.rec';
    // What the program is woken with at its end (app/web_main.cpp).
    const playChoice = 0, watchChoice = 1;
    const refusedStatus = 2;
    const boardSize = 20;
    const keptRetrySeconds = 30;
    // The most a game's end waits for its session's start to have reached the board, in ms:
    // well within the seconds the board allows a session over its game.
    const longestEndWait = 2000;
    // The names a board takes (the server's rule, told before it is asked).
    const boardName = /^[A-Za-z0-9 ._-]{1,16}$/;

    const stored = Module.stored, store = Module.store;

    function storedList(key) {
        try {
            return JSON.parse(stored(key) || '[]');
        } catch (error) {
            return [];
        }
    }

    function sleep(ms) {
        return new Promise(function (resolve) { setTimeout(resolve, ms); });
    }

    // "m:ss" for a number of seconds.
    function clockText(seconds) {
        const whole = Math.max(0, Math.floor(seconds));
        return Math.floor(whole / 60) + ':' + String(whole % 60).padStart(2, '0');
    }

    function tell(text) {
        arcadeStatus.textContent = text;
    }

    // -- The board's address. A server of the board names it in the Server-Timing header of
    // the page itself (skyward-board, described by the API's address): the one header of its
    // own response that a page can read, from the worker's cache too. A page from any other
    // server has no board, and asks for none.

    function boardAddress() {
        const [navigation] = performance.getEntriesByType('navigation');
        const named = navigation && (navigation.serverTiming || []).find(function (entry) {
            return entry.name == 'skyward-board';
        });
        return named ? new URL(named.description || 'api/', location.href).href : null;
    }

    const api = boardAddress();

    function askBoard(path, options) {
        return fetch(api + path, options);
    }

    // The answer's JSON, or {error} when it has none.
    function answerOf(response) {
        return response.json().catch(function () {
            return {error: 'the board answered ' + response.status + ' ' + response.statusText};
        });
    }

    // -- Sessions: one for each game, opened as it starts and ended as the program ends, so that
    // the board can tell that the game was played at the wall clock's pace.

    // Seconds of the wall clock less those of the program's clock, which stands still while
    // the game is paused or hidden: a recording's clock does not count them, a session does.
    function stillSeconds() {
        const clock = Module.skywardClock;
        return performance.now() / 1000 - (clock ? clock.now() : 0);
    }

    // {id, expiresAt, roundTrip} once the board has opened it, or {refusal}.
    function openSession() {
        const askedAt = performance.now(), askedOn = Date.now();
        return askBoard('sessions', {method: 'POST'}).then(function (response) {
            return answerOf(response).then(function (answer) {
                if (response.status != 201 || !answer.session)
                    return {refusal: answer.error || 'the board opened no session for it'};
                return {id: answer.session, expiresAt: askedOn + 1000 * answer.expiresInSeconds,
                        roundTrip: performance.now() - askedAt};
            });
        }, function () {
            return {refusal: 'the board could not be reached when it began'};
        });
    }

    // The session's start may have reached the board up to a round trip after the game's clock
    // began: its end waits as long, so that the session covers the whole game. A lost end is
    // tried again within the seconds the board allows over a game's length.
    function endSession(opening) {
        return opening.then(async function (session) {
            if (!session.id)
                return session;
            await sleep(Math.min(session.roundTrip, longestEndWait));
            for (let attempt = 0; attempt < 3; ++attempt) {
                const outcome = await askBoard('sessions/' + session.id + '/end', {method: 'POST'})
                    .then(function (response) {
                        return response.ok ? session : answerOf(response).then(function (answer) {
                            return {refusal: answer.error};
                        });
                    }, function () { return null; });
                if (outcome)
                    return outcome;
                await sleep(1000);
            }
            return {refusal: 'the board could not be reached when it ended'};
        });
    }

    // -- What a recording says of its game (docs/recording-format.md): the round and progress
    // of its last checkpoint, to name the game before the board has replayed it.

    const recordingMagic = 'Skyward recording\n';

    function readVarint(cursor) {
        let value = 0, scale = 1;
        for (let count = 0; count < 10; ++count) {
            if (cursor.at >= cursor.bytes.length)
                throw new RangeError('a record cut short');
            const byte = cursor.bytes[cursor.at++];
            value += (byte & 0x7f) * scale;
            if (!(byte & 0x80))
                return value;
            scale *= 128;
        }
        throw new RangeError('a varint too long');
    }

    function unzigzag(value) {
        return value % 2 ? -(value + 1) / 2 : value / 2;
    }

    // The deflated parts of a version 2 file's chunks, or null for another file.
    function deflatedParts(bytes) {
        const head = new TextDecoder('latin1').decode(bytes.subarray(0, recordingMagic.length));
        if (head != recordingMagic)
            return null;
        const cursor = {bytes: bytes, at: recordingMagic.length};
        if (readVarint(cursor) != 2)
            return null;
        const fieldsLength = readVarint(cursor);
        cursor.at += fieldsLength + 4;
        const parts = [];
        while (cursor.at < bytes.length) {
            const length = readVarint(cursor);
            parts.push(bytes.subarray(cursor.at, cursor.at + length));
            cursor.at += length + 4;
        }
        return parts;
    }

    function lastCheckpoint(records) {
        const cursor = {bytes: records, at: 0};
        let last = null;
        while (cursor.at < records.length) {
            const record = readVarint(cursor);
            const code = record % 8, number = Math.floor(record / 8);
            if (code == 3)
                break;
            if (code == 2) {
                for (let event = 0; event < number; ++event)
                    readVarint(cursor);
            } else if (code == 6) {
                const round = unzigzag(readVarint(cursor)), progress = unzigzag(readVarint(cursor));
                readVarint(cursor);
                cursor.at += 16;
                last = {kind: number, round: round, progress: progress};
            } else if (code == 7) {
                const length = readVarint(cursor);
                cursor.at += length;
            } else if (number == 0) {
                readVarint(cursor);
            }
        }
        return last;
    }

    // An empty final block (fixed codes, the end code alone) after the last chunk's sync flush:
    // the browser's inflater takes a stream without one for one cut short, and drops its end.
    const finalBlock = new Uint8Array([0x03, 0x00]);

    // The records, as far as they inflate.
    async function inflatedRecords(parts) {
        const deflated = new Blob(parts.concat([finalBlock]));
        const reader = deflated.stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
        const pieces = [];
        try {
            for (let piece = await reader.read(); !piece.done; piece = await reader.read())
                pieces.push(piece.value);
        } catch (error) {
            // What came before the end stands.
        }
        return new Uint8Array(await new Blob(pieces).arrayBuffer());
    }

    // {round, progress} at the program's end, or null when the recording does not say.
    async function gameFigures(bytes) {
        if (typeof DecompressionStream == 'undefined')
            return null;
        try {
            const parts = deflatedParts(bytes);
            const last = parts && lastCheckpoint(await inflatedRecords(parts));
            return last && last.kind == 1 ? {round: last.round, progress: last.progress} : null;
        } catch (error) {
            return null;
        }
    }

    // -- Games kept for the board while it cannot take them (no network, busy): on this device,
    // until their session expires.

    function withKept(mode, act) {
        return new Promise(function (resolve, reject) {
            const opening = indexedDB.open('skyward', 1);
            opening.onupgradeneeded = function () {
                opening.result.createObjectStore('unsent', {keyPath: 'session'});
            };
            opening.onerror = function () { reject(opening.error); };
            opening.onsuccess = function () {
                const database = opening.result;
                const transaction = database.transaction('unsent', mode);
                const request = act(transaction.objectStore('unsent'));
                transaction.oncomplete = function () {
                    database.close();
                    resolve(request.result);
                };
                transaction.onerror = function () {
                    database.close();
                    reject(transaction.error);
                };
            };
        });
    }

    function keep(game) {
        return withKept('readwrite', function (kept) { return kept.put(game); });
    }

    function forget(game) {
        return withKept('readwrite', function (kept) { return kept.delete(game.session); });
    }

    function keptGames() {
        return withKept('readonly', function (kept) { return kept.getAll(); })
            .catch(function () { return []; });
    }

    // -- Sending a game: {entry, known} once it is on the board, {refusal} when the board will
    // not have it, {later, retryAfter} when it cannot take it now.

    function send(game) {
        const query = 'games?session=' + encodeURIComponent(game.session) +
                      '&name=' + encodeURIComponent(game.name);
        return askBoard(query, {
            method: 'POST',
            body: game.recording,
            headers: {'Content-Type': 'application/octet-stream'},
        }).then(function (response) {
            if (response.status == 429 || response.status >= 500)
                return {later: true, retryAfter: Number(response.headers.get('Retry-After')) || 0};
            return answerOf(response).then(function (answer) {
                if (response.status == 200 || response.status == 201)
                    return {entry: answer, known: response.status == 200};
                return {refusal: answer.error || 'the board answered ' + response.status};
            });
        }, function () {
            return {later: true, retryAfter: 0};
        });
    }

    // The ids of the player's own entries.
    const mine = new Set(storedList(mineKey));

    function noteMine(entry) {
        mine.add(entry.id);
        store(mineKey, JSON.stringify(Array.from(mine).slice(-200)));
    }

    function shareAddress(id) {
        const address = new URL(location.pathname, location.href);
        address.searchParams.set('watch', id);
        return address.href;
    }

    function shareLink(entry) {
        const link = document.createElement('a');
        link.href = shareAddress(entry.id);
        link.textContent = link.href;
        return link;
    }

    function entryText(entry) {
        return 'round ' + entry.round + ', ' + entry.progress + '%, rank ' + entry.rank + ' of all time';
    }

    // The board's reason in the player's words: a paused game's clock falls behind the wall
    // clock, which the board takes for a slowed game.
    function refusalText(outcome, game) {
        if (/slower than the wall clock/.test(outcome.refusal) && game.pausedSeconds >= 0.5) {
            return 'Not on the board: the game was paused for ' + Math.round(game.pausedSeconds) +
                   ' s, and the board takes only games played without a pause.';
        }
        return 'Not on the board: ' + outcome.refusal + '.';
    }

    function keptText(game) {
        const until = new Date(game.expiresAt).toLocaleTimeString([], {hour: '2-digit', minute: '2-digit'});
        return 'The board cannot take it now: it is kept on this device and sent when the board ' +
               'can be reached, until ' + until + ' (a game counts within 3 hours of its start).';
    }

    // What became of `game`: under its Submit while that is shown, else in the footer.
    function showOutcome(game, outcome) {
        const shown = lastGame && lastGame.session == game.session && !ending.hidden;
        const note = document.createElement('span');
        if (outcome.entry) {
            note.append((outcome.known ? 'Already on the board: ' : 'On the board: ') +
                        entryText(outcome.entry) + '. Share it: ', shareLink(outcome.entry));
        } else {
            note.textContent = outcome.refusal ? refusalText(outcome, game) : keptText(game);
        }
        if (!shown) {
            arcadeStatus.replaceChildren(note);
            return;
        }
        submitNote.replaceChildren(note);
        submitNote.hidden = false;
        submitForm.hidden = true;
    }

    async function settle(game, outcome) {
        if (outcome.entry) {
            noteMine(outcome.entry);
            if (lastGame && lastGame.session == game.session)
                lastGame.entryId = outcome.entry.id;
            refreshBoard();
        }
        if (outcome.later)
            await keep(game).catch(function () {});
        else if (game.kept)
            await forget(game).catch(function () {});
        game.kept = outcome.later === true;
        showOutcome(game, outcome);
    }

    let keptTimer = 0;
    let sendingKept = false;

    function sendKeptLater(seconds) {
        clearTimeout(keptTimer);
        keptTimer = setTimeout(sendKept, 1000 * Math.max(seconds, keptRetrySeconds));
    }

    // Each kept game sent again; those the board cannot take yet are tried again later.
    async function sendKept() {
        if (sendingKept || !api)
            return;
        sendingKept = true;
        clearTimeout(keptTimer);
        let retryAfter = 0;
        for (const game of await keptGames()) {
            game.kept = true;
            if (Date.now() > game.expiresAt) {
                await forget(game).catch(function () {});
                tell('A game kept for the board was not sent in time: its session has expired.');
                continue;
            }
            const outcome = await send(game);
            await settle(game, outcome);
            if (outcome.later)
                retryAfter = Math.max(retryAfter, outcome.retryAfter, 1);
        }
        sendingKept = false;
        if (retryAfter)
            sendKeptLater(retryAfter);
    }

    // -- The game just played, and Submit score.

    // The game being played: its recording's path, its session, and the seconds the clock had
    // stood still at its start.
    let playing = null;
    // The game last ended: its recording, its session (ended), what it reached, its pauses.
    let lastGame = null;

    // A game that a share link replaces at once (`replaced`) has no session.
    function startGame(recordingPath, replaced) {
        const opening = api && !replaced ? openSession() :
                                           Promise.resolve({refusal: 'there is no board here'});
        playing = {recordingPath: recordingPath, replaced: replaced, opening: opening,
                   stillAtStart: stillSeconds()};
    }

    function finishGame(status) {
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
            figures: gameFigures(recording),
            session: null,
            sent: false,
        };
        playing = null;
    }

    // Once the board has heard of the game's end: a game it cannot count says so at once.
    function offerSubmit(game) {
        submitForm.hidden = true;
        submitNote.hidden = true;
        if (!api || game.status != 0 || game.sent)
            return;
        Promise.all([game.ended, game.figures]).then(function ([session, figures]) {
            if (game !== lastGame || ending.hidden || game.sent || (figures && figures.round < 1))
                return;
            if (!session.id) {
                submitNote.textContent = 'This game cannot go on the board: ' + session.refusal + '.';
                submitNote.hidden = false;
                return;
            }
            nameField.value = nameField.value || stored(nameKey) || '';
            submitButton.textContent = figures ?
                'Submit score: round ' + figures.round + ', ' + figures.progress + '%' : 'Submit score';
            submitButton.disabled = false;
            submitForm.hidden = false;
        });
    }

    async function submitLastGame(name) {
        const game = lastGame;
        game.sent = true;
        submitButton.disabled = true;
        submitNote.hidden = false;
        submitNote.textContent = 'Sending: the board plays your game again to check it…';
        const session = await game.ended;
        Object.assign(game, {session: session.id, name: name, expiresAt: session.expiresAt});
        const sent = {session: game.session, name: name, recording: game.recording,
                      expiresAt: game.expiresAt, pausedSeconds: game.pausedSeconds};
        const outcome = await send(sent);
        await settle(sent, outcome);
        if (outcome.later)
            sendKeptLater(outcome.retryAfter);
    }

    submitForm.addEventListener('submit', function (event) {
        event.preventDefault();
        const name = nameField.value.trim();
        if (!boardName.test(name)) {
            submitNote.hidden = false;
            submitNote.textContent = 'A name on the board is 1 to 16 letters, digits, spaces, ' +
                                     'dots, dashes and underscores.';
            return;
        }
        store(nameKey, name);
        submitLastGame(name);
    });

    // -- The program's end: the page's Play again, with Submit score and watching beside it.

    // The program's wake-up while it waits at its end, and the status it ended with.
    let wakeProgram = null;
    let endStatus = 0;
    // What to watch once the program waits at its end: {bytes (a promise of them), title, id
    // (the board's, or undefined), seekTo (a second to jump to, or -1), again (a restart,
    // which keeps the viewer's pause)}.
    let nextWatch = null;
    // The recording watched last, to watch again: as nextWatch, with its bytes.
    let watched = null;

    function leaveEnding(choice) {
        const wake = wakeProgram;
        wakeProgram = null;
        ending.hidden = true;
        Module.endStatus = undefined;
        wake(choice);
    }

    function offerEnd() {
        pageOfferPlayAgain(endStatus, function () { leaveEnding(playChoice); });
        const again = watched ||
                      (lastGame && {bytes: lastGame.recording, title: 'Your game', id: lastGame.entryId});
        watchAgain.hidden = !again;
        watchAgain.textContent = watched ? 'Watch again' : 'Watch this game';
        watchAgain.onclick = function () { watch(again.bytes, again.title, again.id); };
        if (lastGame)
            offerSubmit(lastGame);
    }

    const pageRecordingStarted = Module.recordingStarted;
    Module.recordingStarted = function (path) {
        pageRecordingStarted(path);
        watched = null;
        watchVerdict.hidden = true;
        // The program's first game, when a share link asks for another at once.
        const replaced = nextWatch !== null;
        startGame(path, replaced);
        if (replaced)
            setTimeout(endRun);
    };

    const pageOfferPlayAgain = Module.offerPlayAgain;
    Module.offerPlayAgain = function (status, wake) {
        wakeProgram = wake;
        endStatus = status;
        if (playing)
            finishGame(status);
        if (nextWatch)
            startNextWatch();
        else
            offerEnd();
        refreshBoard();
    };

    // -- Watching: a recording put in the program's folder, which it replays at its end.

    // The replay running: {first, last}.
    let watching = null;
    // The page ends the replay itself (Stop, Restart, a jump back): its end is no verdict.
    let endingOnPurpose = false;
    let pausedWanted = false;
    // A jump while paused: the second it lands on, where the replay pauses again.
    let landing = null;

    function endRun() {
        endingOnPurpose = watching !== null;
        Module._skywardEndRun();
    }

    // Plays `request.bytes` (a promise of the recording) as soon as the program can: at once
    // at its end, after the game or replay running now has been ended, or after its first game.
    function watchSoon(request) {
        showBoardTab(false);
        nextWatch = request;
        if (wakeProgram)
            startNextWatch();
        else if (playing || watching)
            endRun();
    }

    // A recording to watch from its start, with the page's controls as at first; `id` is the
    // board's, for a link to share.
    function watch(bytes, title, id) {
        watchSoon({bytes: bytes, title: title, id: id, seekTo: -1, again: false});
    }

    // The recording watched now from its start again, on to `seekTo` when that is not -1, with
    // the viewer's pause and speed.
    function watchAgainFrom(seekTo) {
        watchSoon({bytes: watched.bytes, title: watched.title, id: watched.id, seekTo: seekTo, again: true});
    }

    function startNextWatch() {
        const next = nextWatch;
        nextWatch = null;
        ending.hidden = true;
        if (!next.again)
            showPaused(false);
        Promise.resolve(next.bytes).then(function (bytes) {
            watched = Object.assign(next, {bytes: bytes});
            Module.skywardFiles.add(watchPath, bytes);
            leaveEnding(watchChoice);
        }, function (error) {
            tell(error.message);
            offerEnd();
        });
    }

    function showPaused(paused) {
        pausedWanted = paused;
        pauseButton.setAttribute('aria-pressed', String(paused));
        pauseButton.textContent = paused ? 'Go on' : 'Pause';
        stepButton.disabled = !paused;
    }

    function position() {
        return Module._skywardReplayPosition();
    }

    function showPosition() {
        if (!watching)
            return;
        if (!seekBar.matches(':active'))
            seekBar.value = position();
        watchTime.textContent = clockText(Number(seekBar.value) - watching.first) + ' / ' +
                                clockText(watching.last - watching.first);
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
    let presents = Module.presentCount || 0;
    Object.defineProperty(Module, 'presentCount', {
        configurable: true,
        enumerable: true,
        get: function () { return presents; },
        set: function (count) {
            presents = count;
            if (landing !== null && watching && position() >= landing) {
                landing = null;
                Module._skywardReplayPause(1);
            }
        },
    });

    Module.replayStarted = function (first, last) {
        watching = {first: first, last: last};
        endingOnPurpose = false;
        startLayer.hidden = true;
        watchVerdict.hidden = true;
        document.body.classList.add('watching');
        watchBar.hidden = false;
        watchTitle.textContent = watched.title;
        watchShare.hidden = watched.id === undefined;
        if (watched.id !== undefined)
            watchShare.href = shareAddress(watched.id);
        seekBar.min = first;
        seekBar.max = last;
        seekBar.value = first;
        Module._skywardReplaySpeed(Number(speedChoice.value));
        Module._skywardReplayPause(pausedWanted ? 1 : 0);
        if (watched.seekTo >= 0)
            jumpTo(watched.seekTo);
        requestAnimationFrame(showPosition);
    };

    function verdictText(status, message) {
        if (status == refusedStatus)
            return 'This recording cannot be watched: ' + message;
        if (status != 0)
            return 'The replay went otherwise than the game: ' + message;
        return message ? 'The recording ends early: ' + message : 'The end of the game, as it was played.';
    }

    Module.replayEnded = function (status, message) {
        watchVerdict.hidden = endingOnPurpose;
        watchVerdict.textContent = verdictText(status, message);
        if (status == refusedStatus)
            watched = null;
        watching = null;
        landing = null;
        endingOnPurpose = false;
        document.body.classList.remove('watching');
        watchBar.hidden = true;
    };

    pauseButton.addEventListener('click', function () {
        showPaused(!pausedWanted);
        landing = null;
        Module._skywardReplayPause(pausedWanted ? 1 : 0);
    });
    stepButton.addEventListener('click', function () { Module._skywardReplayStep(); });
    speedChoice.addEventListener('change', function () {
        Module._skywardReplaySpeed(Number(speedChoice.value));
    });
    byId('watch-restart').addEventListener('click', function () { watchAgainFrom(-1); });
    seekBar.addEventListener('change', function () { jumpTo(Number(seekBar.value)); });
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

    // A file's bytes, as the program's recording to watch.
    function watchFile(file) {
        watch(file.arrayBuffer().then(function (buffer) { return new Uint8Array(buffer); }), file.name);
    }

    for (const picker of document.querySelectorAll('.recording-file')) {
        picker.addEventListener('change', function () {
            if (picker.files.length)
                watchFile(picker.files[0]);
            picker.value = '';
        });
    }

    function carriesFiles(event) {
        return event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
    }

    window.addEventListener('dragover', function (event) {
        if (!carriesFiles(event))
            return;
        event.preventDefault();
        dropHint.hidden = false;
    });
    window.addEventListener('dragleave', function (event) {
        if (!event.relatedTarget)
            dropHint.hidden = true;
    });
    window.addEventListener('drop', function (event) {
        dropHint.hidden = true;
        if (!carriesFiles(event))
            return;
        event.preventDefault();
        if (event.dataTransfer.files.length)
            watchFile(event.dataTransfer.files[0]);
    });

    // A game on the board, fetched to watch; rejects in the player's words.
    function boardRecording(id) {
        return askBoard('games/' + id + '/recording').then(function (response) {
            if (!response.ok)
                throw new Error('Game ' + id + ' is not on the board.');
            return response.arrayBuffer();
        }, function () {
            throw new Error('The board could not be reached to fetch game ' + id + '.');
        }).then(function (buffer) { return new Uint8Array(buffer); });
    }

    function entryTitle(entry) {
        return entry.name + ': round ' + entry.round + ', ' + entry.progress + '%';
    }

    function watchEntry(entry) {
        watch(boardRecording(entry.id), entryTitle(entry), entry.id);
    }

    // -- The board: today's, this week's or all time's best, refreshed whenever it is shown.

    let period = 'day';
    const emptyNotes = {day: 'No games today yet.', week: 'No games this week yet.', all: 'No games yet.'};

    function boardShown() {
        return api !== null && board.getClientRects().length > 0;
    }

    function cell(row, content) {
        const data = document.createElement('td');
        data.append(content);
        row.appendChild(data);
        return data;
    }

    function dateOf(entry) {
        const submitted = new Date(entry.submittedAt);
        const time = document.createElement('time');
        time.dateTime = entry.submittedAt;
        time.title = submitted.toLocaleString();
        time.textContent = submitted.toDateString() == new Date().toDateString() ?
            submitted.toLocaleTimeString([], {hour: '2-digit', minute: '2-digit', hourCycle: 'h23'}) :
            submitted.toLocaleDateString([], {day: 'numeric', month: 'short'});
        return time;
    }

    function watchButton(entry) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = 'Watch';
        button.setAttribute('aria-label', 'Watch ' + entry.name + "'s game");
        button.addEventListener('click', function () { watchEntry(entry); });
        return button;
    }

    function entryRow(entry) {
        const row = document.createElement('tr');
        row.dataset.id = entry.id;
        cell(row, String(entry.rank));
        const name = cell(row, entry.name);
        if (mine.has(entry.id)) {
            row.classList.add('mine');
            const mark = document.createElement('span');
            mark.className = 'mine-mark';
            mark.textContent = 'you';
            name.append(' ', mark);
        }
        cell(row, String(entry.round));
        cell(row, entry.progress + '%');
        cell(row, clockText(entry.playSeconds));
        cell(row, dateOf(entry));
        cell(row, watchButton(entry));
        return row;
    }

    function showEntries(entries) {
        boardRows.replaceChildren.apply(boardRows, entries.map(entryRow));
        boardTable.hidden = entries.length == 0;
        boardNote.hidden = entries.length > 0;
        boardNote.textContent = emptyNotes[period];
    }

    function refreshBoard() {
        if (!boardShown())
            return;
        const asked = period;
        askBoard('board?period=' + asked + '&limit=' + boardSize).then(function (response) {
            return answerOf(response).then(function (answer) {
                if (!response.ok)
                    throw new Error(answer.error);
                return answer;
            });
        }).then(function (answer) {
            if (asked == period)
                showEntries(answer.entries);
        }, function () {
            boardTable.hidden = true;
            boardNote.hidden = false;
            boardNote.textContent = 'The board cannot be reached now.';
        });
    }

    for (const button of periodButtons) {
        button.addEventListener('click', function () {
            period = button.dataset.period;
            for (const other of periodButtons)
                other.setAttribute('aria-pressed', String(other === button));
            refreshBoard();
        });
    }

    // On a small screen: the board over the picture, or the picture.
    function showBoardTab(open) {
        document.body.classList.toggle('board-open', open);
        boardButton.setAttribute('aria-expanded', String(open));
    }

    boardButton.addEventListener('click', function () {
        showBoardTab(!document.body.classList.contains('board-open'));
        refreshBoard();
    });

    document.addEventListener('visibilitychange', function () {
        if (!document.hidden)
            refreshBoard();
    });

    // -- The start.

    function watchShared(id) {
        if (!api) {
            tell('There is no score board here to fetch game ' + id + ' from.');
            return;
        }
        const request = {bytes: boardRecording(id), title: 'Game ' + id, id: id, seekTo: -1, again: false};
        nextWatch = request;
        askBoard('games/' + id).then(function (response) {
            return response.ok ? response.json() : null;
        }).then(function (entry) {
            if (!entry)
                return;
            request.title = entryTitle(entry);
            if (watched === request && watching)
                watchTitle.textContent = request.title;
        }).catch(function () {});
    }

    if (!api) {
        document.body.classList.add('no-board');
        board.hidden = true;
        boardButton.hidden = true;
    }
    const shared = new URLSearchParams(location.search).get('watch');
    if (shared !== null && /^\d{1,18}$/.test(shared))
        watchShared(shared);
    // The board and the kept games in a task of their own, which the page's start need not wait
    // for: the first fetch and the device's database each take the browser a while.
    if (api) {
        setTimeout(function () {
            refreshBoard();
            sendKept();
        });
        window.addEventListener('online', sendKept);
    }
})();
