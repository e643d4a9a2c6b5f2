// arcade_test.js -- the page as an arcade in headless Chromium, against a real skyward-server on
// SQLite that the file starts: a two-minute game flown by the test's own pilot and submitted,
// the board, watching it (from the board at 8x, paused, a frame at a time, jumping; from a
// share link; from a dropped file), another game's recording refused, a game kept while
// offline, a paused game, markup from the board, a plain static server, the layout, and the
// page audited by Lighthouse.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const url = require('node:url');
const zlib = require('node:zlib');

const [pagePath, nativeBuild, workPath] = process.argv.slice(2);
const puppeteer = require(path.join(workPath, 'node_modules', 'puppeteer-core'));
const {patience, sleep, serve, dyingWithTest, startBoard, launch, watchedPage} = require('./browser_support');

const wait = {timeout: patience};
const desktop = {width: 1280, height: 800, deviceScaleFactor: 1};
const phone = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
// The play a recording of the size test holds at least, in seconds.
const twoMinutes = 120;
const folder = path.join(workPath, 'arcade');

// -- The board's server, on a port of its own, the page's copy as its site and a new SQLite file.

function startBoardOfTheTests() {
    fs.rmSync(folder, {recursive: true, force: true});
    fs.mkdirSync(folder, {recursive: true});
    // Every page a test opens starts a game, and so a session: more than a player's minute.
    return startBoard(nativeBuild, pagePath, folder,
                      ['--sessions-per-minute', '600', '--games-per-minute', '600']);
}

let board, browser, origin;

test.before(async function () {
    ({server: board, origin} = await startBoardOfTheTests());
    browser = await launch(puppeteer);
});

test.after(async function () {
    if (browser)
        await browser.close();
    // A board that has ended already says so no more.
    if (board && board.exitCode === null && board.signalCode === null) {
        const ended = new Promise(function (resolve) { board.once('exit', resolve); });
        board.kill('SIGTERM');
        await ended;
    }
    fs.rmSync(folder, {recursive: true, force: true});
});

// -- The page.

// A new page on `address` (on the board's server unless it names another), its presents
// recorded from the start (a share link's replay begins at once), once its first frame shows.
async function openPage(address, options = {}) {
    const {page, errors} = await watchedPage(browser);
    await page.setViewport(options.viewport || desktop);
    if (options.before)
        await options.before(page);
    await page.evaluateOnNewDocument('document.addEventListener("DOMContentLoaded", ' + recordPresents + ')');
    await page.goto(address.startsWith('http') ? address : origin + address);
    await page.waitForFunction('Module.shownCount >= 1');
    return {page, errors};
}

// In the page: every frame the program presents, with the trace row it has then (the values
// line), the replays begun so far and, in a replay, the recording's clock.
function recordPresents() {
    const presents = [];
    window.presents = presents;
    window.replays = [];
    const own = Object.getOwnPropertyDescriptor(Module, 'presentCount');
    Object.defineProperty(Module, 'presentCount', {
        configurable: true,
        enumerable: true,
        get: own.get,
        // The runtime sets the count again as it starts (its copy of Module's fields): only a
        // count that grows is a present.
        set: function (count) {
            const before = own.get.call(Module);
            own.set.call(Module, count);
            if (!(count > before))
                return;
            presents.push({
                row: Module.traceRow().trim().split('\n')[1] || '',
                replay: window.replays.length,
                position: document.body.classList.contains('watching') ? Module._skywardReplayPosition() : null,
            });
        },
    });
    const replayStarted = Module.replayStarted;
    Module.replayStarted = function (first, last) {
        window.replays.push({first, last, startedAt: performance.now()});
        replayStarted(first, last);
    };
    const replayEnded = Module.replayEnded;
    Module.replayEnded = function (status, message) {
        const replay = window.replays[window.replays.length - 1];
        if (replay)
            Object.assign(replay, {status, message, endedAt: performance.now()});
        replayEnded(status, message);
    };
}

// In the page: flies the ship by what its picture shows and its trace row says. At each frame
// of play it tries a few ways of steering over the next second and a half (Space at the first
// few steering ticks and then none, or the other way round), follows the ship, the rocks and
// the walls through each, and presses Space when the way that hits nothing latest and keeps
// the most room to the walls begins with it. Space swings the ship towards 150 degrees, which
// makes shipX fall and moves the world left on the screen; the ship is drawn at columns 107 to
// 135, rows 168 to 192, a wall hits when its face reaches column 107 or 140, and a rock is a
// column of brown pixels. One Space at a time: a key waits in the keyboard's queue until the
// game reads it, then until the next steering tick (three clock ticks) takes it; one it has
// not read within two steering ticks is taken for lost.
function flyShip() {
    const fresh = {last: null, queued: 0, pressedAt: 0, lastTick: 0, round: 0, wallLeft: -1000, wallRight: 1000};
    // Another game on the same page: the same pilot, afresh.
    if (window.pilot) {
        Object.assign(window.pilot, fresh);
        return;
    }
    const width = 320, tickSeconds = 3 * 65536 / 1193182, horizon = 1.6, step = 1 / 60;
    // A round's start empties the keyboard, and a press then never reaches the game.
    const lostPressSeconds = 2 * tickSeconds;
    const ship = {left: 107, right: 135, top: 168, bottom: 192};
    const wallHits = {left: 107, right: 140};
    const pilot = Object.assign({}, fresh);
    window.pilot = pilot;
    const pixelAt = function (pixels, x, y) {
        const at = (y * width + x) * 4;
        return [pixels[at], pixels[at + 1], pixels[at + 2]];
    };
    const isRock = function ([r, g, b]) {
        return r >= 50 && g >= 0.6 * r && g <= 0.9 * r && b >= 0.45 * r && b <= 0.7 * r;
    };
    const isWall = function ([r, g, b]) { return r == 85 && g == 77 && b == 121; };
    const rocksOn = function (pixels) {
        const rocks = [];
        for (let x = 0; x < width; ++x) {
            for (let y = ship.bottom; y >= 0; --y) {
                if (isRock(pixelAt(pixels, x, y))) {
                    rocks.push({x, y});
                    break;
                }
            }
        }
        return rocks;
    };
    // The walls' faces beside the ship, past the stars drawn on them; kept for the round as
    // places in the world, for when a wall is off the screen.
    const noteWalls = function (pixels, row) {
        if (pilot.round != row.round)
            Object.assign(pilot, {round: row.round, wallLeft: -1000, wallRight: 1000});
        let left = -1, right = width;
        for (let y = 150; y <= 190; y += 5) {
            let face = -1;
            while (face + 1 < width && isWall(pixelAt(pixels, face + 1, y)))
                ++face;
            left = Math.max(left, face);
            face = width;
            while (face > 0 && isWall(pixelAt(pixels, face - 1, y)))
                --face;
            right = Math.min(right, face);
        }
        if (left >= 0)
            pilot.wallLeft = left - row.shipX;
        if (right < width)
            pilot.wallRight = right - row.shipX;
    };
    const follow = function (row, rocks, spaceAt, waiting) {
        const pace = row.speed * row.timeScale;
        let x = 0, fall = 0, heading = row.heading, tick = 0;
        let untilTick = Math.max(0, pilot.lastTick + tickSeconds - row.clock);
        for (let t = 0; t < horizon; t += step) {
            untilTick -= step;
            if (untilTick <= 0) {
                const space = tick == 0 && waiting ? true : spaceAt(tick);
                heading = Math.min(150, Math.max(30, heading - 15 + (space ? 30 : 0)));
                ++tick;
                untilTick += tickSeconds;
            }
            const angle = heading * Math.PI / 180;
            x += Math.cos(angle) * pace * step;
            fall += Math.sin(angle) * pace * step;
            const left = pilot.wallLeft + row.shipX + x, right = pilot.wallRight + row.shipX + x;
            if (left >= wallHits.left - 2 || right <= wallHits.right + 2)
                return {hit: t, room: 0};
            for (const rock of rocks) {
                const column = rock.x + x, line = rock.y + fall;
                if (column >= ship.left && column <= ship.right && line >= ship.top && line <= ship.bottom)
                    return {hit: t, room: 0};
            }
        }
        const room = Math.min(wallHits.left - (pilot.wallLeft + row.shipX + x),
                              pilot.wallRight + row.shipX + x - wallHits.right);
        return {hit: Infinity, room};
    };
    const wantsSpace = function (row, waiting) {
        const frame = Module.skywardScreen && Module.skywardScreen.newest;
        if (!frame || frame.image.width != width)
            return false;
        noteWalls(frame.image.data, row);
        const rocks = rocksOn(frame.image.data);
        let best = null;
        for (let ticks = 0; ticks <= horizon / tickSeconds + 1; ++ticks) {
            for (const first of [true, false]) {
                const spaceAt = function (tick) { return tick < ticks ? first : !first; };
                const outcome = follow(row, rocks, spaceAt, waiting);
                if (!best || outcome.hit > best.hit || (outcome.hit == best.hit && outcome.room > best.room))
                    best = Object.assign(outcome, {space: spaceAt(0)});
            }
        }
        return best.space;
    };
    const press = function (type) {
        window.dispatchEvent(new KeyboardEvent(type, {code: 'Space', key: ' ', keyCode: 32}));
    };
    const own = Object.getOwnPropertyDescriptor(Module, 'presentCount');
    let pressNow = false;
    Object.defineProperty(Module, 'presentCount', {
        configurable: true,
        enumerable: true,
        get: own.get,
        set: function (count) {
            own.set.call(Module, count);
            const [header, values] = Module.traceRow().trim().split('\n');
            if (!values)
                return;
            const row = Object.fromEntries(header.split(',').map(function (name, at) {
                return [name, Number(values.split(',')[at])];
            }));
            const last = pilot.last;
            if (row.frame > 0 && !(last && last.frame == row.frame && last.round == row.round)) {
                if (row.key == 32)
                    pilot.queued = Math.max(0, pilot.queued - 1);
                if (pilot.queued > 0 && row.pendingKey != 32 && row.clock - pilot.pressedAt > lostPressSeconds)
                    pilot.queued = 0;
                if (last && (row.heading != last.heading || (last.pendingKey == 32 && row.pendingKey != 32)))
                    pilot.lastTick = row.clock;
                const waiting = pilot.queued > 0 || row.pendingKey == 32;
                pressNow = !waiting && wantsSpace(row, waiting);
                if (pressNow) {
                    pilot.queued += 1;
                    pilot.pressedAt = row.clock;
                }
                pilot.last = row;
            }
            // Keys only once the program has given the page back, never from inside its present.
            queueMicrotask(function () {
                if (pressNow) {
                    press('keydown');
                    press('keyup');
                }
                pressNow = false;
            });
        },
    });
}

function screenText(page) {
    return page.evaluate('Module.screenText()');
}

async function passStartLayer(page) {
    if (await page.$eval('#start', function (layer) { return layer.hidden; }))
        return;
    await page.waitForFunction(function () {
        return document.getElementById('start-text').dataset.state == 'ready';
    }, wait);
    await page.keyboard.press('KeyQ');
    await page.waitForSelector('#start', {hidden: true, timeout: patience});
}

// Flies a game from the title for `seconds` of the wall clock, reading each briefing for a few
// seconds as a player does; false when the ship is lost before.
async function flyGame(page, seconds) {
    await page.evaluate(flyShip);
    await passStartLayer(page);
    await page.keyboard.press('KeyX');
    for (const end = Date.now() + 1000 * seconds; Date.now() < end; await sleep(200)) {
        const text = await screenText(page);
        if (text.includes('GAME OVER'))
            return false;
        if (text.includes('Press <Enter>')) {
            await sleep(Math.min(3000, Math.max(0, end - Date.now())));
            await page.keyboard.press('Enter');
            await page.waitForFunction(function () {
                return !Module.screenText().includes('Press <Enter>');
            }, wait);
        }
    }
    return true;
}

// A digest of what the page shows of the program's screen now.
function shownScreen(page) {
    return page.evaluate(async function () {
        await new Promise(function (shown) { requestAnimationFrame(function () { requestAnimationFrame(shown); }); });
        const canvas = document.getElementById('screen');
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', pixels));
        return canvas.width + 'x' + canvas.height + ' ' + Array.from(digest, function (byte) {
            return byte.toString(16).padStart(2, '0');
        }).join('');
    });
}

// Ends the game flying now: Escape, the game-over screen's round and progress, then Enter and
// the page's end, whose picture is the game's last.
async function endGame(page) {
    await page.keyboard.press('Escape');
    await page.waitForFunction(function () { return Module.screenText().includes('GAME OVER'); }, wait);
    const text = await screenText(page);
    const [, round, progress] = text.match(/GAME OVER - LVL (\d+)\s+(\d+)%/);
    const lastRow = (await page.evaluate('Module.traceRow()')).trim().split('\n')[1];
    await page.keyboard.press('Enter');
    await page.waitForSelector('#play-again', {visible: true, timeout: patience});
    return {round: Number(round), progress: Number(progress), lastRow, screen: await shownScreen(page)};
}

// A game flown for `seconds` and ended, with the count of presents before it; a game whose
// ship is lost before is played again. The pilot loses about one two-minute game in three,
// in the fourth round's speed.
async function playedGame(page, seconds, tries = 5) {
    for (let attempt = 1; ; ++attempt) {
        const presentsBefore = await presentCount(page);
        const startedAt = Date.now();
        if (await flyGame(page, seconds))
            return Object.assign(await endGame(page), {presentsBefore});
        console.log('# game ' + attempt + ' lost after ' + ((Date.now() - startedAt) / 1000).toFixed(0) + ' s: ' +
                    (await screenText(page)).replace(/\s+/g, ' ').trim());
        assert.ok(attempt < tries, 'the ship was lost before ' + seconds + ' s in each of ' + tries + ' games');
        await page.keyboard.press('Enter');
        await page.waitForSelector('#play-again', {visible: true, timeout: patience});
        await page.click('#play-again');
    }
}

async function submit(page, name) {
    await page.waitForSelector('#submit-form', {visible: true, timeout: patience});
    await page.$eval('#player-name', function (field) { field.value = ''; });
    await page.type('#player-name', name);
    await page.click('#submit-button');
    await page.waitForFunction(function () {
        const note = document.getElementById('submit-note');
        return !note.hidden && !note.textContent.startsWith('Sending');
    }, wait);
    return page.$eval('#submit-note', function (note) { return note.textContent; });
}

function recordingOf(page) {
    return page.evaluate(function () {
        const bytes = Module.skywardFiles.read('/skyward.rec');
        return btoa(Array.from(bytes, function (byte) { return String.fromCharCode(byte); }).join(''));
    }).then(function (base64) { return Buffer.from(base64, 'base64'); });
}

async function boardRow(page, id) {
    const row = await page.waitForSelector('#board-rows tr[data-id="' + id + '"]', {visible: true, timeout: patience});
    return row.evaluate(function (row) {
        return {cells: Array.from(row.cells, function (cell) { return cell.textContent; }),
                mine: row.classList.contains('mine')};
    });
}

function clockText(seconds) {
    const whole = Math.floor(seconds);
    return Math.floor(whole / 60) + ':' + String(whole % 60).padStart(2, '0');
}

function presents(page, from = 0) {
    return page.evaluate(function (from) { return window.presents.slice(from); }, from);
}

function presentCount(page) {
    return page.evaluate('window.presents.length');
}

// The rows of the frames of play among `shown`, each once.
function playRows(shown) {
    const rows = shown.map(function (present) { return present.row; }).filter(function (row) {
        return row && Number(row.split(',')[1]) > 0;
    });
    return rows.filter(function (row, at) { return row != rows[at - 1]; });
}

// Moves the seek bar to `seconds` on the recording's clock, as a viewer lets go of it there;
// the second it jumps to, as the bar holds it (to 15 digits, which can move it past a frame's
// reading).
function jumpTo(page, seconds) {
    return page.evaluate(function (seconds) {
        const bar = document.getElementById('watch-seek');
        bar.value = String(seconds);
        bar.dispatchEvent(new Event('change'));
        return Number(bar.value);
    }, seconds);
}

function replayReaches(page, seconds) {
    return page.waitForFunction(function (seconds) { return Module._skywardReplayPosition() >= seconds; },
                                wait, seconds);
}

// Until the replay has ended and the page offers what comes next, waiting as long as the rest
// of the replay lasts at its speed and the patience on top; the verdict shown.
async function replayEnd(page) {
    const restSeconds = await page.evaluate(function () {
        const replay = window.replays[window.replays.length - 1];
        const speed = Number(document.getElementById('watch-speed').value) || 1;
        return replay ? Math.max(0, replay.last - Module._skywardReplayPosition()) / speed : 0;
    });
    await page.waitForSelector('#play-again', {visible: true, timeout: patience + 1000 * restSeconds});
    return page.$eval('#watch-verdict', function (verdict) { return verdict.hidden ? '' : verdict.textContent; });
}

// The native replay of `file`: its status, its stderr and its trace's lines.
function replayNatively(file) {
    const trace = file + '.csv';
    const replay = childProcess.spawnSync(...dyingWithTest(path.join(nativeBuild, 'skyward'),
                                                           ['--headless', '--replay', file, '--trace', trace]),
                                          {cwd: nativeBuild, encoding: 'latin1'});
    const lines = fs.existsSync(trace) ? fs.readFileSync(trace, 'latin1').trim().split('\n') : [];
    return {status: replay.status, stderr: replay.stderr, lines};
}

function recordingInfo(file) {
    const said = childProcess.spawnSync(...dyingWithTest(path.join(nativeBuild, 'skyward'), ['--recording-info', file]),
                                        {cwd: nativeBuild, encoding: 'latin1'}).stdout;
    return Object.fromEntries(said.trim().split('\n').map(function (line) {
        const colon = line.indexOf(': ');
        return [line.slice(0, colon), line.slice(colon + 2)];
    }));
}

// Why the native replay refuses `file`, without the file's name or its --replay-anyway.
function nativeRefusal(file) {
    const replay = replayNatively(file);
    assert.equal(replay.status, 2, replay.stderr);
    return replay.stderr.trim().replace(file + ': ', '').replace(' (--replay-anyway replays it)', '');
}

async function waitForVerdict(page, verdict) {
    await page.waitForFunction(function (verdict) {
        return document.getElementById('watch-verdict').textContent == verdict;
    }, {timeout: patience, polling: 100}, verdict).catch(function () {});
    assert.equal(await page.$eval('#watch-verdict', function (shown) { return shown.textContent; }), verdict);
}

// The recording as if played on rules 2 of the game: its rules field's value changed, the
// header's checksum made again (docs/recording-format.md).
function otherRulesRecording(bytes) {
    const changed = Buffer.from(bytes);
    let at = 'Skyward recording\n'.length;
    const varint = function () {
        let value = 0, scale = 1;
        for (;;) {
            const byte = changed[at++];
            value += (byte & 0x7f) * scale;
            scale *= 128;
            if (!(byte & 0x80))
                return value;
        }
    };
    assert.equal(varint(), 2, 'a recording of format version 2');
    const fieldsEnd = varint() + at;
    while (at < fieldsEnd) {
        const tag = varint(), length = varint();
        if (tag == 5)
            changed[at] = 2;
        at += length;
    }
    changed.writeUInt32LE(zlib.crc32(changed.subarray(0, fieldsEnd)), fieldsEnd);
    return changed;
}

// -- The game everything below watches, flown and submitted by the first test.

let played = null;

function thePlayedGame() {
    assert.ok(played, 'the game of the first test was played and submitted');
    return played;
}

test('a two-minute game, submitted, is on the board with its game-over round and progress, and replays natively', async function () {
    const {page, errors} = await openPage('/?mute');
    const end = await playedGame(page, twoMinutes + 2);
    const recording = await recordingOf(page);
    const live = await presents(page, end.presentsBefore);

    const note = await submit(page, 'Tester 1');
    const answer = note.match(/^On the board: round (\d+), (\d+)%, rank (\d+) of all time\. Share it: (\S+)$/);
    assert.ok(answer, note);
    assert.deepEqual(answer.slice(1, 4).map(Number), [end.round, end.progress, 1]);
    const id = new URL(answer[4]).searchParams.get('watch');
    assert.equal(answer[4], origin + '/?watch=' + id);
    const entry = await (await fetch(origin + '/api/games/' + id)).json();
    assert.equal(entry.name, 'Tester 1');

    const row = await boardRow(page, id);
    assert.deepEqual(row.cells.slice(0, 5), ['1', 'Tester 1 you', String(end.round), end.progress + '%',
                                             clockText(entry.playSeconds)]);
    assert.ok(row.mine, "the player's own entry is marked");

    const served = Buffer.from(await (await fetch(origin + entry.recording)).arrayBuffer());
    assert.ok(served.equals(recording), "the board keeps the page's recording as it was made");
    const file = path.join(folder, 'tester-1.rec');
    fs.writeFileSync(file, recording);
    const replay = replayNatively(file);
    assert.equal(replay.status, 0, replay.stderr);
    assert.equal(replay.stderr, '');
    assert.equal(replay.lines[replay.lines.length - 1], end.lastRow, "the native replay's last frame is the page's");
    const info = recordingInfo(file);
    assert.equal(info['final round'], String(end.round));
    assert.equal(info['final progress'], String(end.progress));
    played = Object.assign(end, {id, entry, recording, file, info, liveRows: playRows(live)});
    assert.deepEqual(errors, []);
    await page.close();
});

test('the page records the two-minute game in under 100 kB', function () {
    const {recording, info} = thePlayedGame();
    const seconds = Number(info['play time'].replace(' s', ''));
    assert.ok(seconds >= twoMinutes, seconds + ' s of play');
    assert.ok(recording.length < 100000, recording.length + ' bytes');
    console.log('# ' + recording.length + ' bytes for ' + seconds.toFixed(1) + ' s, ' +
                (recording.length / 1000 / (seconds / 60)).toFixed(1) + ' kB a minute');
});

// The frames of the game as the page replays it from the board at 8x: each present's row and
// the recording's clock then. The tests below predict from it where a replay lands.
let trace = null;

test('from the board at 8x, the replay shows every frame as played and ends on its last picture', async function () {
    const game = thePlayedGame();
    const {page, errors} = await openPage('/?mute');
    await page.select('#watch-speed', '8');
    const before = await presentCount(page);
    const watchButton = '#board-rows tr[data-id="' + game.id + '"] button';
    await (await page.waitForSelector(watchButton, {visible: true, timeout: patience})).click();
    await page.waitForSelector('#watch-bar', {visible: true, timeout: patience});
    assert.equal(await page.$eval('#watch-title', function (title) { return title.textContent; }),
                 'Tester 1: round ' + game.round + ', ' + game.progress + '%');
    assert.equal(await replayEnd(page), 'The end of the game, as it was played.');
    const shown = (await presents(page, before)).filter(function (present) { return present.position !== null; });
    assert.deepEqual(playRows(shown), game.liveRows, 'the frames of play, in order, as the game showed them');
    assert.equal(shown[shown.length - 1].row, game.lastRow);
    assert.equal(await shownScreen(page), game.screen, "the replay's last picture is the game's");
    // Paced, at 8 times the recording's clock and no faster.
    const [replay] = await page.evaluate('window.replays');
    assert.equal(replay.status, 0);
    const seconds = (replay.endedAt - replay.startedAt) / 1000;
    assert.ok(seconds >= 0.95 * (replay.last - replay.first) / 8,
              (replay.last - replay.first).toFixed(1) + ' s of play replayed in ' + seconds.toFixed(1) + ' s');
    trace = shown;
    assert.deepEqual(errors, []);
    await page.close();
});

function traceIndex(present) {
    return trace.findIndex(function (traced) {
        return traced.position == present.position && traced.row == present.row;
    });
}

// The first frame the trace shows at or after `seconds` on the recording's clock.
function firstTracedAt(seconds) {
    return trace.findIndex(function (traced) { return traced.position >= seconds; });
}

function pairOf(present) {
    return {position: present.position, row: present.row};
}

// The frames among `shown`: a jump's landing shows the picture it skipped to, then the frame
// it lands in, both at the same reading.
function framesOf(shown) {
    return shown.map(pairOf).filter(function (pair, at, pairs) {
        return at == 0 || pair.position != pairs[at - 1].position || pair.row != pairs[at - 1].row;
    });
}

// Whether `frame` is the picture a jump to `seconds` skipped to, shown alone: the trace's frame
// before `landing` (the first at or after `seconds`), at the reading that ended the run to it
// when that reading was not the landing frame's own. Where it was, the landing frame follows
// at the same reading and framesOf keeps one of the two.
function isSkippedPicture(frame, seconds, landing) {
    return frame.row == trace[landing - 1].row && frame.position >= seconds &&
           frame.position < trace[landing].position;
}

// The frames a jump to `seconds` showed from the trace's frame `landing` on.
function framesFrom(frames, seconds, landing) {
    return frames.length && isSkippedPicture(frames[0], seconds, landing) ? frames.slice(1) : frames;
}

// Until `count` presents have come since `from`, then as long again to see that no more come.
async function presentsAfter(page, from, count) {
    await page.waitForFunction(function (from, count) { return window.presents.length >= from + count; },
                               wait, from, count);
    await sleep(1500);
    return presents(page, from);
}

test('a replay pauses on a frame, steps one frame at a time, and jumps to the frame of a second', async function () {
    const game = thePlayedGame();
    assert.ok(trace, 'the trace of the 8x replay');
    const {page, errors} = await openPage('/?watch=' + game.id + '&mute');
    await page.waitForSelector('#watch-bar', {visible: true, timeout: patience});
    const [{first}] = await page.evaluate('window.replays');
    await replayReaches(page, first + 3);

    await page.click('#watch-pause');
    await sleep(1000);
    let from = await presentCount(page);
    const [paused] = await presents(page, from - 1);
    await sleep(1500);
    assert.equal(await presentCount(page), from, 'no frame while paused');
    const pausedAt = traceIndex(paused);
    assert.ok(pausedAt > 0, 'the paused frame is a frame of the game: ' + JSON.stringify(paused));
    for (const steps of [1, 2, 3]) {
        await page.click('#watch-step');
        const stepped = await presentsAfter(page, from + steps - 1, 1);
        assert.deepEqual(stepped.map(pairOf), [pairOf(trace[pausedAt + steps])],
                         'step ' + steps + ': one frame, the next');
    }
    assert.equal(await page.$eval('#watch-pause', function (button) { return button.textContent; }), 'Go on');

    // Forward while it plays: run on unseen to the frame of that second, then on from it.
    await page.click('#watch-pause');
    from = await presentCount(page);
    const forward = await jumpTo(page, first + 60);
    const expected = firstTracedAt(forward);
    const landed = framesFrom(framesOf(await presentsAfter(page, from, 5)), forward, expected).slice(0, 4);
    assert.deepEqual(landed, framesOf(trace.slice(expected, expected + 4)), 'forward to ' + forward.toFixed(2) + ' s');

    // Back: the replay starts again and runs on to it.
    const replays = (await page.evaluate('window.replays')).length;
    from = await presentCount(page);
    const back = await jumpTo(page, first + 20);
    await page.waitForFunction(function (replays) { return window.replays.length > replays; }, wait, replays);
    await page.waitForFunction(function (replays) {
        return window.presents.filter(function (present) { return present.replay > replays; }).length >= 4;
    }, wait, replays);
    const expectedBack = firstTracedAt(back);
    const again = framesFrom(framesOf((await presents(page, from)).filter(function (present) {
        return present.replay > replays;
    })), back, expectedBack);
    assert.deepEqual(again.slice(0, 3), framesOf(trace.slice(expectedBack, expectedBack + 3)),
                     'back to ' + back.toFixed(2) + ' s');

    // Paused: it lands on the frame of that second, or the picture it skipped to, and stays
    // paused there.
    await page.click('#watch-pause');
    await sleep(1000);
    from = await presentCount(page);
    const pausedJump = await jumpTo(page, first + 90);
    const still = framesOf(await presentsAfter(page, from, 1));
    const expectedPaused = firstTracedAt(pausedJump);
    const landing = pairOf(trace[expectedPaused]);
    assert.equal(still.length, 1, 'paused, to ' + pausedJump.toFixed(2) + ' s: one frame');
    assert.ok(isSkippedPicture(still[0], pausedJump, expectedPaused) ||
              (still[0].position == landing.position && still[0].row == landing.row),
              'paused, to ' + pausedJump.toFixed(2) + ' s, on ' + JSON.stringify(still[0]) + ' in place of ' +
              JSON.stringify(landing));
    assert.equal(await page.$eval('#watch-pause', function (button) { return button.textContent; }), 'Go on');
    assert.deepEqual(errors, []);
    await page.close();
});

test("a share link plays the game in place of the page's first and ends on its last picture", async function () {
    const game = thePlayedGame();
    const {page, errors} = await openPage('/?watch=' + game.id + '&mute');
    await page.waitForSelector('#watch-bar', {visible: true, timeout: patience});
    assert.ok(await page.$eval('#start', function (layer) { return layer.hidden; }),
              'no "Tap or press a key to start" over the replay');
    await page.waitForFunction(function (title) {
        return document.getElementById('watch-title').textContent == title;
    }, wait, 'Tester 1: round ' + game.round + ', ' + game.progress + '%');
    assert.equal(await page.$eval('#watch-share', function (link) { return link.href; }),
                 origin + '/?watch=' + game.id);
    const [{last}] = await page.evaluate('window.replays');
    await jumpTo(page, last - 2);
    assert.equal(await replayEnd(page), 'The end of the game, as it was played.');
    assert.equal(await shownScreen(page), game.screen);
    const shown = await presents(page);
    assert.equal(shown[shown.length - 1].row, game.lastRow);
    assert.deepEqual(errors, []);
    await page.close();
});

// Drops `bytes` as a file named `name` on the page, as a file manager does.
function dropFile(page, name, bytes) {
    return page.evaluate(function (name, base64) {
        const bytes = Uint8Array.from(atob(base64), function (character) { return character.charCodeAt(0); });
        const carried = new DataTransfer();
        carried.items.add(new File([bytes], name));
        const stage = document.getElementById('stage');
        stage.dispatchEvent(new DragEvent('dragover', {dataTransfer: carried, bubbles: true, cancelable: true}));
        const hinted = !document.getElementById('drop-hint').hidden;
        stage.dispatchEvent(new DragEvent('drop', {dataTransfer: carried, bubbles: true, cancelable: true}));
        return hinted;
    }, name, bytes.toString('base64'));
}

test("a dropped recording plays; another game's recording, or none, is refused with its reason", async function () {
    const game = thePlayedGame();
    const {page, errors} = await openPage('/?mute');
    assert.ok(await dropFile(page, 'skyward-0001.rec', game.recording), 'the page says where to drop it');
    await page.waitForSelector('#watch-bar', {visible: true, timeout: patience});
    assert.equal(await page.$eval('#watch-title', function (title) { return title.textContent; }), 'skyward-0001.rec');
    const [{last}] = await page.evaluate('window.replays');
    await jumpTo(page, last - 2);
    assert.equal(await replayEnd(page), 'The end of the game, as it was played.');
    assert.equal(await shownScreen(page), game.screen);

    const other = path.join(folder, 'other-rules.rec');
    fs.writeFileSync(other, otherRulesRecording(game.recording));
    const otherReason = nativeRefusal(other);
    assert.equal(otherReason, 'made by rules 2 of the game, this program plays rules 1');
    await (await page.$('#after-game .recording-file')).uploadFile(other);
    await waitForVerdict(page, 'This recording cannot be watched: ' + otherReason);

    const picture = path.join(nativeBuild, 'title.gif');
    await dropFile(page, 'title.gif', fs.readFileSync(picture));
    await waitForVerdict(page, 'This recording cannot be watched: ' + nativeRefusal(picture));
    assert.equal((await page.evaluate('window.replays')).length, 1, 'no replay began for either');
    assert.ok(await page.$eval('#play-again', function (button) { return button.offsetParent !== null; }));
    assert.deepEqual(errors, []);
    await page.close();
});

// In the page: whether the seek bar has stayed where it is over two display refreshes, so that
// a finger aimed at it lands where aimed.
function barStaysPut() {
    const place = function () { return JSON.stringify(document.getElementById('watch-seek').getBoundingClientRect()); };
    const before = place();
    return new Promise(function (resolve) {
        requestAnimationFrame(function () { requestAnimationFrame(function () { resolve(place() == before); }); });
    });
}

// The seek bar's point at `share` of its length, on the screen.
function seekBarPoint(page, share) {
    return page.$eval('#watch-seek', function (bar, share) {
        const box = bar.getBoundingClientRect();
        return {x: box.x + box.width * share, y: box.y + box.height / 2};
    }, share);
}

test('on a phone the seek bar follows a finger and jumps where it is let go, tapped or dragged', async function () {
    const game = thePlayedGame();
    const {page, errors} = await openPage('/?mute', {viewport: phone});
    await page.evaluate(function () {
        window.seekChanges = [];
        const bar = document.getElementById('watch-seek');
        bar.addEventListener('change', function () { window.seekChanges.push(Number(bar.value)); });
    });
    await dropFile(page, 'skyward-0001.rec', game.recording);
    await page.waitForSelector('#watch-bar', {visible: true, timeout: patience});
    const [{first, last}] = await page.evaluate('window.replays');
    await replayReaches(page, first + 1);
    await page.waitForFunction(barStaysPut, wait);
    // The bar's thumb takes a little of its length: where a finger lands is near its share.
    const near = 0.05 * (last - first);
    const moves = [
        {name: 'a tap at 80 %', share: 0.8, move: async function () {
            const point = await seekBarPoint(page, 0.8);
            await page.touchscreen.tap(point.x, point.y);
        }},
        {name: 'a drag from 80 % back to 40 %', share: 0.4, move: async function () {
            const from = await seekBarPoint(page, 0.8), to = await seekBarPoint(page, 0.4);
            const finger = await page.touchscreen.touchStart(from.x, from.y);
            for (const share of [0.7, 0.6, 0.5])
                await finger.move((await seekBarPoint(page, share)).x, from.y);
            await finger.move(to.x, to.y);
            await finger.end();
        }},
    ];
    for (const move of moves) {
        const changes = (await page.evaluate('window.seekChanges')).length;
        await move.move();
        const changed = await page.waitForFunction(function (changes) {
            return window.seekChanges.length > changes && window.seekChanges[changes];
        }, wait, changes);
        const landedAt = await changed.jsonValue();
        const wanted = first + move.share * (last - first);
        assert.ok(Math.abs(landedAt - wanted) < near, move.name + ': let go at ' + landedAt + ', not near ' + wanted);
        await page.waitForFunction(function (landedAt) {
            const position = Module._skywardReplayPosition();
            return position >= landedAt && position < landedAt + 10;
        }, wait, landedAt);
    }
    assert.deepEqual(errors, []);
    await page.close();
});

function keptGames(page) {
    return page.evaluate(function () {
        return new Promise(function (resolve, reject) {
            const opening = indexedDB.open('skyward', 1);
            opening.onerror = function () { reject(opening.error); };
            opening.onsuccess = function () {
                const counting = opening.result.transaction('unsent').objectStore('unsent').count();
                counting.onsuccess = function () {
                    opening.result.close();
                    resolve(counting.result);
                };
            };
        });
    });
}

test('a game submitted with no network is kept on the device, then sent once the network is back', async function () {
    const {page, errors} = await openPage('/?mute');
    const end = await playedGame(page, 5);
    // Once the board has heard that the game ended, the page offers Submit score.
    await page.waitForSelector('#submit-form', {visible: true, timeout: patience});
    await page.setOfflineMode(true);
    const note = await submit(page, 'Offline 1');
    assert.match(note, new RegExp('^The board cannot take it now: it is kept on this device and sent when the ' +
                                  'board can be reached, until .+ \\(a game counts within 3 hours of its start\\)\\.$'));
    assert.equal(await keptGames(page), 1);
    await page.setOfflineMode(false);
    await page.waitForFunction(function () {
        return document.getElementById('submit-note').textContent.startsWith('On the board:');
    }, wait);
    const sent = await page.$eval('#submit-note', function (note) { return note.textContent; });
    const [, round, progress, id] =
        sent.match(/^On the board: round (\d+), (\d+)%, rank \d+ of all time\. Share it: \S+=(\d+)$/);
    assert.deepEqual([Number(round), Number(progress)], [end.round, end.progress]);
    assert.equal(await keptGames(page), 0, 'sent, and kept no longer');
    const row = await boardRow(page, id);
    assert.equal(row.cells[1], 'Offline 1 you');
    assert.deepEqual(errors.filter(function (error) { return !/ERR_INTERNET_DISCONNECTED/.test(error); }), []);
    await page.close();
});

test('a game paused longer than the board allows is refused in the words of a pause', async function () {
    const {page, errors} = await openPage('/?mute');
    await flyGame(page, 3);
    await page.keyboard.press('Pause');
    await page.waitForFunction('Module.paused', wait);
    await sleep(8000);
    await page.keyboard.press('KeyQ');
    await page.waitForFunction('!Module.paused', wait);
    await sleep(1000);
    await endGame(page);
    const note = await submit(page, 'Paused 1');
    const pausedWords =
        /^Not on the board: the game was paused for (\d+) s, and the board takes only games played without a pause\.$/;
    const [, seconds] = note.match(pausedWords) || [note];
    assert.ok(Number(seconds) >= 8, note);
    assert.deepEqual(errors.filter(function (error) { return !/status of 422/.test(error); }), []);
    await page.close();
});

test('names and reasons from the board are shown as text, never as markup', async function () {
    const markup = '<img src="x" onerror="window.injected = true">';
    const hostile = {id: 999, name: markup, round: 9, progress: 99, playSeconds: 61.5, rank: 1,
                     submittedAt: new Date().toISOString(), recording: '/api/games/999/recording'};
    const {page, errors} = await openPage('/?mute', {
        before: async function (page) {
            await page.setBypassServiceWorker(true);
            await page.setRequestInterception(true);
            page.on('request', function (request) {
                const asked = new URL(request.url());
                if (asked.pathname == '/api/board')
                    return request.respond({status: 200, contentType: 'application/json',
                                            body: JSON.stringify({period: 'day', entries: [hostile]})});
                if (asked.pathname == '/api/games' && request.method() == 'POST')
                    return request.respond({status: 422, contentType: 'application/json',
                                            body: JSON.stringify({error: 'bad <b>name</b> ' + markup})});
                return request.continue();
            });
        },
    });
    const row = await boardRow(page, 999);
    assert.equal(row.cells[1], markup);
    assert.equal(await page.$eval('#board-rows tr[data-id="999"] button', function (button) {
        return button.getAttribute('aria-label');
    }), 'Watch ' + markup + "'s game");

    await playedGame(page, 2);
    assert.equal(await submit(page, '<b>Ann</b>'),
                 'A name on the board is 1 to 16 letters, digits, spaces, dots, dashes and underscores.');
    assert.equal(await submit(page, 'Ann'), 'Not on the board: bad <b>name</b> ' + markup + '.');
    assert.deepEqual(await page.evaluate(function () {
        return {images: document.querySelectorAll('#board img, #after-game img, #after-game b').length,
                injected: window.injected === true};
    }), {images: 0, injected: false});
    assert.deepEqual(errors.filter(function (error) { return !/status of 422/.test(error); }), []);
    await page.close();
});

test('on a plain static server the page has no board, asks for none, and still plays and watches', async function () {
    const heard = [];
    const plain = await serve({plain: {folder: pagePath}}, function (request) { heard.push(request); });
    const {page, errors} = await openPage('http://127.0.0.1:' + plain.address().port + '/plain/?mute');
    assert.deepEqual(await page.evaluate(function () {
        return ['board', 'board-button'].map(function (id) {
            return document.getElementById(id).getClientRects().length;
        });
    }), [0, 0], 'no board and no Board button');
    const end = await playedGame(page, 3);
    assert.ok(await page.$eval('#submit-form', function (form) { return form.hidden; }), 'no Submit score');
    await page.click('#watch-again');
    await page.waitForSelector('#watch-bar', {visible: true, timeout: patience});
    const [{last}] = await page.evaluate('window.replays');
    await jumpTo(page, last - 1);
    assert.equal(await replayEnd(page), 'The end of the game, as it was played.');
    assert.equal(await shownScreen(page), end.screen);
    assert.deepEqual(heard.filter(function (request) { return request.includes('api'); }), []);
    assert.deepEqual(errors, []);
    await page.close();
    plain.close();
});

// Until `condition` holds, in this process, for as long as the patience.
async function waitUntil(condition) {
    for (const end = Date.now() + patience; !condition(); await sleep(50))
        assert.ok(Date.now() < end, 'waited in vain');
}

function boxOf(page, selector) {
    return page.$eval(selector, function (element) {
        const box = element.getBoundingClientRect();
        return {left: box.left, top: box.top, right: box.right, bottom: box.bottom,
                shown: element.getClientRects().length > 0};
    });
}

test("the board beside the picture on a desktop and behind a tab on a phone; the README's picture", async function () {
    const game = thePlayedGame();
    const {page, errors} = await openPage('/?mute');
    await boardRow(page, game.id);
    const stage = await boxOf(page, '#stage'), picture = await boxOf(page, '#picture');
    const side = await boxOf(page, '#board');
    assert.ok(side.left >= stage.right && side.right <= desktop.width,
              'the board is right of the stage: ' + JSON.stringify(side));
    assert.ok(picture.right <= side.left, 'the picture is clear of the board');
    assert.ok(await page.$eval('#board', function (board) { return board.scrollWidth <= board.clientWidth; }),
              'the board fits its width');
    assert.equal((await boxOf(page, '#board-button')).shown, false, 'no Board button beside the board');

    // The README's picture: the first game watched from the board, paused a minute in.
    await page.click('#board-rows tr[data-id="' + game.id + '"] button');
    await page.waitForSelector('#watch-bar', {visible: true, timeout: patience});
    const [{first}] = await page.evaluate('window.replays');
    await jumpTo(page, first + 62);
    await replayReaches(page, first + 62);
    await page.click('#watch-pause');
    await sleep(1000);
    const picturePath = path.join(folder, 'board.png');
    await page.screenshot({path: picturePath});
    if (process.env.SKYWARD_README_PICTURE)
        fs.copyFileSync(picturePath, process.env.SKYWARD_README_PICTURE);
    await page.close();

    const asked = [];
    const {page: small, errors: smallErrors} = await openPage('/?mute', {
        viewport: phone,
        before: function (page) {
            page.on('request', function (request) {
                if (request.url().includes('/api/board'))
                    asked.push(request.url());
            });
        },
    });
    assert.equal((await boxOf(small, '#board')).shown, false, 'the board waits behind its tab');
    assert.deepEqual(asked, [], 'and is not asked for until shown');
    const tools = await small.$$eval('#tools button', function (buttons) {
        return buttons.map(function (button) { return Math.round(button.getBoundingClientRect().top); });
    });
    assert.equal(tools.length, 5);
    assert.equal(new Set(tools).size, 1, 'the Board button and the four tools on one line');
    await small.tap('#board-button');
    await small.waitForSelector('#board', {visible: true, timeout: patience});
    assert.deepEqual(await boxOf(small, '#board'), Object.assign(await boxOf(small, '#stage'), {shown: true}),
                     'the board over the picture');
    await small.waitForFunction(function () { return document.querySelectorAll('#board-rows tr').length > 0; }, wait);
    assert.equal(asked.length, 1, 'asked for once shown');
    await small.tap('#board-button');
    await small.waitForSelector('#board', {hidden: true, timeout: patience});
    await small.tap('#board-button');
    await waitUntil(function () { return asked.length > 1; });
    assert.equal(asked.length, 2, 'asked for again when shown again');
    assert.deepEqual(errors.concat(smallErrors), []);
    await small.close();
});

test('on a 360 px phone the whole board is in sight: every column, Watch buttons a finger wide', async function () {
    const game = thePlayedGame();
    const {page, errors} = await openPage('/?mute', {viewport: Object.assign({}, phone, {width: 360, height: 780})});
    await page.tap('#board-button');
    await boardRow(page, game.id);
    const board = await page.evaluate(function () {
        const box = function (element) {
            const {left, top, right, bottom, width, height} = element.getBoundingClientRect();
            return {left, top, right, bottom, width, height};
        };
        const shown = function (element) { return element.getClientRects().length > 0; };
        const panel = document.getElementById('board');
        return {
            panel: box(panel),
            scrolls: panel.scrollWidth > panel.clientWidth,
            headers: Array.from(document.querySelectorAll('#board-table th')).filter(shown).map(function (header) {
                return {text: header.textContent, box: box(header)};
            }),
            cells: Array.from(document.querySelectorAll('#board-rows td')).filter(shown).map(function (cell) {
                return {text: cell.textContent, box: box(cell), whole: cell.scrollWidth <= cell.clientWidth};
            }),
            buttons: Array.from(document.querySelectorAll('#board-rows button')).map(box),
        };
    });
    assert.equal(board.scrolls, false, 'the board does not scroll sideways');
    for (const shown of board.headers.concat(board.cells)) {
        assert.ok(shown.box.left >= board.panel.left && shown.box.right <= board.panel.right && shown.box.right <= 360,
                  JSON.stringify(shown.text) + ' is inside the board: ' + JSON.stringify(shown.box));
        assert.notEqual(shown.whole, false, JSON.stringify(shown.text) + ' is not cut');
    }
    assert.ok(board.headers.some(function (header) { return header.text == 'Watch'; }), 'the Watch column is shown');
    assert.ok(board.buttons.length > 0);
    for (const button of board.buttons)
        assert.ok(button.width >= 44 && button.height >= 44, 'a Watch button of ' + JSON.stringify(button));
    assert.deepEqual(errors, []);
    await page.close();
});

// Where the game over's result ("GAME OVER - LVL 1" and the progress under it) is on the
// picture: rows 15 and 16 of the 80x30 text screen, from column 32 on.
function resultBox(picture) {
    const cell = {width: picture.width / 80, height: picture.height / 30};
    return {left: picture.left + 32 * cell.width, right: picture.left + 48 * cell.width,
            top: picture.top + 15 * cell.height, bottom: picture.top + 17 * cell.height};
}

const endingLayouts = [
    {name: 'phone upright 390x844', viewport: phone},
    {name: 'phone on its side 844x390', viewport: Object.assign({}, phone, {width: 844, height: 390})},
    {name: 'phone on its side 667x375', viewport: Object.assign({}, phone, {width: 667, height: 375})},
    {name: 'desktop 1280x800', viewport: desktop},
];

test("the last screen's controls, Submit score's among them, leave the game's result in sight", async function (t) {
    for (const layout of endingLayouts) {
        await t.test(layout.name, async function () {
            const {page, errors} = await openPage('/?mute', {viewport: layout.viewport});
            await passStartLayer(page);
            await page.keyboard.press('KeyX');
            await page.waitForFunction('Module.screenText().includes("Press <Enter>")', wait);
            await page.keyboard.press('Enter');
            await page.waitForFunction('!Module.screenText().includes("Press <Enter>")', wait);
            await page.keyboard.press('Escape');
            await page.waitForFunction('Module.screenText().includes("GAME OVER - LVL 1")', wait);
            await page.keyboard.press('Enter');
            await page.waitForSelector('#submit-form', {visible: true, timeout: patience});
            const shown = await page.evaluate(function () {
                const box = function (element) {
                    const {left, top, right, bottom, width, height} = element.getBoundingClientRect();
                    return {left, top, right, bottom, width, height};
                };
                return {
                    picture: box(document.getElementById('picture')),
                    controls: Array.from(document.querySelectorAll('#ending button, #ending label, #ending input, #after-game'))
                        .filter(function (element) { return element.getClientRects().length > 0; })
                        .map(function (element) { return {id: element.id || element.className, box: box(element)}; }),
                };
            });
            const result = resultBox(shown.picture);
            for (const control of shown.controls) {
                const box = control.box;
                assert.ok(!(box.left < result.right && result.left < box.right && box.top < result.bottom &&
                            result.top < box.bottom),
                          control.id + ' covers the result ' + JSON.stringify(result) + ': ' + JSON.stringify(box));
                assert.ok(box.left >= 0 && box.top >= 0 && box.right <= layout.viewport.width &&
                          box.bottom <= layout.viewport.height, control.id + ' is on the screen: ' + JSON.stringify(box));
            }
            assert.deepEqual(errors, []);
            await page.close();
        });
    }
});

// Lighthouse 12 on the page as skyward-server serves it, with games on its board, as a phone
// and as a desktop. Only the categories that do not depend on the machine's speed: the
// performance score is a speed, measured by bench/lighthouse_bench.sh. One run of each is
// enough, since these audits come out the same every time.
const machineFreeCategories = ['accessibility', 'best-practices', 'seo'];

async function lighthouseScores(formFactor) {
    const entry = require.resolve('lighthouse', {paths: [path.join(workPath, 'node_modules')]});
    const {default: lighthouse, desktopConfig} = await import(url.pathToFileURL(entry).href);
    const port = Number(new URL(browser.wsEndpoint()).port);
    const flags = {port, output: 'json', logLevel: 'error', onlyCategories: machineFreeCategories};
    const result = await lighthouse(origin + '/', flags, formFactor == 'desktop' ? desktopConfig : undefined);
    const shortfalls = [];
    for (const category of Object.values(result.lhr.categories)) {
        const score = Math.round(100 * category.score);
        if (score == 100)
            continue;
        // What the category falls short on, to mend.
        const missed = category.auditRefs.filter(function (ref) {
            const audit = result.lhr.audits[ref.id];
            return ref.weight > 0 && audit.score !== null && audit.score < 1;
        }).map(function (ref) { return ref.id; });
        shortfalls.push(formFactor + ' ' + category.id + ' ' + score + ' (' + missed.join(', ') + ')');
    }
    return {categories: Object.keys(result.lhr.categories).sort(), shortfalls};
}

test('Lighthouse: accessibility, best practices and SEO 100, phone and desktop', async function () {
    for (const formFactor of ['mobile', 'desktop']) {
        const {categories, shortfalls} = await lighthouseScores(formFactor);
        assert.deepEqual(categories, machineFreeCategories.slice().sort(), formFactor + ' categories audited');
        assert.deepEqual(shortfalls, [], formFactor + ' scores under 100, with the audits they miss');
    }
});
