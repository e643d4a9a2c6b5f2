// browser_test.js -- the page in headless Chromium: picture, keys, touch, gamepad, a hidden
// page, pacing and the ends, checked against the native headless game where they can be.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const [pagePath, nativeBuild, workPath] = process.argv.slice(2);
const puppeteer = require(path.join(workPath, 'node_modules', 'puppeteer-core'));

const refreshHz = 70.086;
const {
    patience, fakePad, sleep, copyFolder, dyingWithTest, scratchFolder, serveAndLaunch, watchedPage,
} = require('./browser_support');
const scratch = scratchFolder(test, path.join(workPath, 'browser_test'));

// A recording the page made, kept as NAME in the folder SKYWARD_CORPUS_OUT names, when it
// does: how tools/make_recording_corpus.sh gets the page's games.
function keepForCorpus(recording, name) {
    if (process.env.SKYWARD_CORPUS_OUT)
        fs.copyFileSync(recording, path.join(process.env.SKYWARD_CORPUS_OUT, name));
}

// Pages by name: /NAME/ is the folder `sites[NAME].folder`.
const sites = {page: {folder: pagePath}};

// The page folder copied with `change` applied to the copy, served as /NAME/.
function variantPage(name, change) {
    sites[name] = {folder: copyFolder(pagePath, path.join(scratch, name), change)};
}

// The native game, headless, on `script`, from its build folder (where its data files are).
function runNative(name, script) {
    const folder = path.join(scratch, 'native-' + name);
    fs.mkdirSync(folder, {recursive: true});
    const scriptPath = path.join(folder, 'script');
    fs.writeFileSync(scriptPath, script.replaceAll('OUT/', folder + '/'));
    childProcess.execFileSync(...dyingWithTest(path.join(nativeBuild, 'skyward'), ['--headless', '--script', scriptPath]),
                              {cwd: nativeBuild, stdio: ['ignore', 'ignore', 'pipe']});
    return folder;
}

// A binary PPM's pixels as red, green, blue bytes.
function readPpm(file) {
    const bytes = fs.readFileSync(file);
    const header = bytes.toString('latin1', 0, 20).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
    return {width: Number(header[1]), height: Number(header[2]), rgb: bytes.subarray(header[0].length)};
}

let browser, origin;
serveAndLaunch(test, puppeteer, sites, function (started) { ({browser, origin} = started); });

// A new page on /NAME/ with its console errors collected, once the title is on the canvas.
async function openPage(name, options = {}) {
    const {page, errors} = await watchedPage(browser);
    if (options.before)
        await options.before(page);
    await page.goto(origin + '/' + name + '/' + (options.query || ''));
    await page.waitForFunction('Module.presentCount >= 1 || Module.endStatus !== undefined');
    await page.evaluate(watchFrames);
    if (!options.keepStartLayer)
        await passStartLayer(page);
    return {page, errors};
}

// The page's "Tap or press a key to start" takes the first key for itself: the game's tests
// begin after it.
async function passStartLayer(page) {
    if (await page.evaluate('Module.endStatus !== undefined'))
        return;
    await page.waitForFunction(function () {
        return document.getElementById('start-text').dataset.state == 'ready';
    });
    await page.keyboard.press('KeyQ');
    await page.waitForSelector('#start', {hidden: true});
}

// In the page: looks at the trace at each present, and again once the program has given the
// page back, so that it sees every frame of play however seldom a test gets to look (a
// heading that lasts one steering tick included). Keeps the headings one after another, and
// as `last` the last frame of play seen (`first` the first): its trace row, the presents by
// then, and when it was seen (`at`) and last looked for before (`after`), so that the frame
// came between the two; `turns` has each change of heading in play with the round's clock then.
// With `steering` on it flies the ship: at 30 degrees it drifts right,
// so Space (towards 150, left) on each frame that finds it right of the middle of the shaft.
function watchFrames() {
    const middleX = 130;
    const watch = {first: null, last: null, lookedAt: 0, headings: [], turns: [], steering: false, toSteer: false};
    const press = function (type) {
        window.dispatchEvent(new KeyboardEvent(type, {code: 'Space', key: ' ', keyCode: 32}));
    };
    watch.look = function () {
        const now = performance.now();
        const [header, values] = Module.traceRow().trim().split('\n');
        const row = values && Object.fromEntries(header.split(',').map(function (name, at) {
            return [name, Number(values.split(',')[at])];
        }));
        const seen = watch.last && watch.last.row;
        if (row && row.frame > 0 && !(seen && seen.round == row.round && seen.frame == row.frame)) {
            watch.last = {row, presents: Module.presentCount, at: now, after: watch.lookedAt};
            watch.first = watch.first || watch.last;
            watch.toSteer = true;
        }
        if (row && row.heading != watch.headings[watch.headings.length - 1]) {
            watch.headings.push(row.heading);
            if (row.frame > 0)
                watch.turns.push({heading: row.heading, clock: row.clock});
        }
        watch.lookedAt = now;
    };
    // Keys only once the program has given the page back, never from inside its present.
    const lookAndSteer = function () {
        watch.look();
        if (watch.steering && watch.toSteer && watch.last.row.shipX > middleX) {
            press('keydown');
            press('keyup');
        }
        watch.toSteer = false;
    };
    const own = Object.getOwnPropertyDescriptor(Module, 'presentCount') || {};
    let count = Module.presentCount;
    Object.defineProperty(Module, 'presentCount', {
        configurable: true,
        enumerable: true,
        get: own.get || function () { return count; },
        set: function (value) {
            if (own.set)
                own.set.call(Module, value);
            else
                count = value;
            watch.look();
            queueMicrotask(lookAndSteer);
        },
    });
    window.watch = watch;
}

function screenText(page) {
    return page.evaluate('Module.screenText()');
}

// The last frame's trace row as numbers by column name; {} between games.
async function traceRow(page) {
    const text = await page.evaluate('Module.traceRow()');
    const [header, row] = text.trim().split('\n');
    if (!row)
        return {};
    const names = header.split(','), values = row.split(',');
    return Object.fromEntries(names.map(function (name, at) { return [name, Number(values[at])]; }));
}

async function waitForText(page, wanted) {
    await page.waitForFunction(function (wanted) {
        return Module.screenText().includes(wanted);
    }, {timeout: patience}, wanted);
}

// Play has begun once a frame of round `round` is traced.
async function waitForPlay(page, round = 1) {
    await page.waitForFunction(function (round) {
        const lines = Module.traceRow().trim().split('\n');
        return lines.length == 2 && Number(lines[1].split(',')[0]) == round &&
               Number(lines[1].split(',')[1]) > 0;
    }, {timeout: patience}, round);
}

// Waits for the `frame`-th frame of play to be traced.
async function waitForFrame(page, frame) {
    await page.waitForFunction(function (frame) {
        const lines = Module.traceRow().trim().split('\n');
        return lines.length == 2 && Number(lines[1].split(',')[1]) >= frame;
    }, {timeout: patience}, frame);
}

// Steering is at 30 degrees until Space: waits for the ship to settle there, and gives the
// place of what comes next in the headings seen.
async function settledHeading(page) {
    const settled = await page.waitForFunction(function () {
        const headings = window.watch.headings;
        return headings[headings.length - 1] == 30 && headings.length;
    }, {timeout: patience, polling: 20});
    return settled.jsonValue();
}

// The heading the ship took after it settled at `settled`.
async function nextHeading(page, settled) {
    const next = await page.waitForFunction(function (settled) {
        return window.watch.headings[settled];
    }, {timeout: patience, polling: 20}, settled);
    return next.jsonValue();
}

test('the title is the native title pixel for pixel, with no console error', async function () {
    const native = runNative('title', 'wait 1\nscreenshot OUT/title.ppm\nquit\n');
    const expected = readPpm(path.join(native, 'title.ppm'));
    const {page, errors} = await openPage('page');
    // Compared in the page, so that the canvas can be looked at until the title is all there.
    await page.evaluate(function (rgb) {
        const native = Uint8Array.from(atob(rgb), function (character) { return character.charCodeAt(0); });
        window.shownTitle = function () {
            const canvas = document.getElementById('screen');
            const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            let differing = 0;
            for (let at = 0; at < canvas.width * canvas.height; ++at) {
                for (let channel = 0; channel < 3; ++channel)
                    differing += rgba[at * 4 + channel] != native[at * 3 + channel];
            }
            return {width: canvas.width, height: canvas.height, differing};
        };
    }, Buffer.from(expected.rgb).toString('base64'));
    await page.waitForFunction(function (width, height) {
        const shown = window.shownTitle();
        return shown.width == width && shown.height == height && shown.differing == 0;
    }, {timeout: patience, polling: 100}, expected.width, expected.height).catch(function () {});
    const shown = await page.evaluate('window.shownTitle()');
    assert.equal(shown.width, expected.width);
    assert.equal(shown.height, expected.height);
    assert.equal(shown.differing, 0, 'pixel components that differ from the native screenshot');
    assert.deepEqual(errors, []);
    await page.close();
});

test('keys: briefing as native, steering, Escape, game over and Play again', async function () {
    const native = runNative('briefing', 'wait 1\nkey x\nwait 1\ntext OUT/briefing.txt\nquit\n');
    const {page, errors} = await openPage('page');
    await page.keyboard.press('KeyX');
    await waitForText(page, 'Press <Enter>');
    assert.equal(await screenText(page), fs.readFileSync(path.join(native, 'briefing.txt'), 'latin1'));

    // Neither the Enter of Alt+Enter nor F11 is the game's: the briefing stays.
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await page.keyboard.press('F11');
    await sleep(300);
    assert.match(await screenText(page), /Press <Enter>/);

    await page.keyboard.press('Enter');
    await waitForPlay(page);
    const settled = await settledHeading(page);
    await page.keyboard.press('Space');
    assert.equal(await nextHeading(page, settled), 45, 'Space turns the ship towards 150 at the next tick');
    assert.equal(await page.evaluate('window.scrollY'), 0, 'Space does not scroll the page');

    await page.keyboard.press('Escape');
    await waitForText(page, 'GAME OVER - LVL 1');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#play-again', {visible: true, timeout: patience});
    assert.equal(await page.evaluate('Module.endStatus'), 0);

    await page.click('#play-again');
    await page.waitForSelector('#ending', {hidden: true, timeout: patience});
    await page.keyboard.press('KeyX');
    await waitForText(page, 'Round 1');
    assert.deepEqual(errors, []);
    await page.close();
});

test('touch: a tap steers and takes the title, the Enter button passes the briefing', async function () {
    const {page, errors} = await openPage('page', {
        before: function (page) {
            return page.setViewport({width: 400, height: 740, isMobile: true, hasTouch: true});
        },
    });
    assert.ok(await page.$eval('#enter-button', function (button) { return button.offsetHeight >= 44; }),
              'the Enter button is shown, large enough for a thumb');
    const picture = await page.$eval('#picture', function (canvas) {
        const box = canvas.getBoundingClientRect();
        return {x: box.x + box.width / 2, y: box.y + box.height / 2};
    });
    await page.touchscreen.tap(picture.x, picture.y);
    await waitForText(page, 'Press <Enter>');
    await page.tap('#enter-button');
    await waitForPlay(page);
    const settled = await settledHeading(page);
    await page.touchscreen.tap(picture.x, picture.y);
    assert.equal(await nextHeading(page, settled), 45);
    await page.tap('#escape-button');
    await waitForText(page, 'GAME OVER');
    assert.deepEqual(errors, []);
    await page.close();
});

// Waits for the round's clock in the trace to reach `clock`.
async function waitForClock(page, clock) {
    await page.waitForFunction(function (clock) {
        return window.watch.last && window.watch.last.row.clock >= clock;
    }, {timeout: patience, polling: 20}, clock);
}

// Waits for the heading to reach `heading` in play, after the turn numbered `from`; gives the
// turns since then.
async function turnsUntil(page, from, heading) {
    const turns = await page.waitForFunction(function (from, heading) {
        const turns = window.watch.turns.slice(from);
        return turns.some(function (turn) { return turn.heading == heading; }) && turns;
    }, {timeout: patience, polling: 20}, from, heading);
    return turns.jsonValue();
}

const heldTouchPhones = [
    {name: 'upright 390x844', viewport: {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true}},
    {name: 'on its side 844x390', viewport: {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true}},
];

test('touch: a finger held on the picture is Space held, repeating; fingers are one key; lifting or leaving lets go', async function (t) {
    for (const phone of heldTouchPhones) {
        await t.test(phone.name, async function () {
            const {page, errors} = await openPage('page', {
                before: function (page) { return page.setViewport(phone.viewport); },
            });
            const picture = await page.$eval('#picture', function (canvas) {
                const box = canvas.getBoundingClientRect();
                const x = box.x + box.width / 2, y = box.y + box.height / 2;
                // A point of the screen off the picture, for a finger to move to.
                const off = [{x, y: box.bottom + 10}, {x: box.right + 10, y}, {x, y: box.top - 10}, {x: box.left - 10, y}]
                    .find(function (point) {
                        return point.x >= 0 && point.y >= 0 && point.x < innerWidth && point.y < innerHeight;
                    });
                return {x, y, off};
            });
            await page.touchscreen.tap(picture.x, picture.y);
            await waitForText(page, 'Press <Enter>');
            await page.tap('#enter-button');
            await waitForPlay(page);
            await settledHeading(page);
            const from = await page.evaluate('window.watch.turns.length');

            // One press, then after half a second a repeat at every steering tick: the ship
            // swings on to 150 as with Space held, not once.
            const first = await page.touchscreen.touchStart(picture.x, picture.y);
            const climb = (await turnsUntil(page, from, 150)).map(function (turn) { return turn.heading; });
            assert.deepEqual(climb.slice(0, climb.indexOf(150) + 1), [45, 30, 45, 60, 75, 90, 105, 120, 135, 150]);
            const turns = await turnsUntil(page, from, 90);
            const pressed = turns[0].clock, past90 = turns.find(function (turn) { return turn.heading == 90; }).clock;
            assert.ok(past90 - pressed <= 1, 'at 90 ' + (past90 - pressed) + ' s after the press');

            // A second finger down, the first lifted: the key stays held, so the ship stays at 150.
            const second = await page.touchscreen.touchStart(picture.x + 20, picture.y);
            await first.end();
            const held = await page.evaluate('window.watch.turns.length');
            const liftedAt = await page.evaluate('window.watch.last.row.clock');
            await waitForClock(page, liftedAt + 1);
            assert.deepEqual(await page.evaluate(function (held) {
                return window.watch.turns.slice(held).map(function (turn) { return turn.heading; });
            }, held), [], 'no turn down while a finger is held');

            // The finger moved off the picture lets go: the ship falls back to 30.
            await second.move(picture.off.x, picture.off.y);
            const fall = (await turnsUntil(page, held, 30)).map(function (turn) { return turn.heading; });
            assert.deepEqual(fall.slice(0, fall.indexOf(30) + 1), [135, 120, 105, 90, 75, 60, 45, 30]);
            await second.end();
            assert.deepEqual(errors, []);
            await page.close();
        });
    }
});

test('touch: the game over offers Go on, and one tap on Play again leads to the next briefing', async function () {
    const {page, errors} = await openPage('page', {
        query: '?mute',
        before: function (page) { return page.setViewport(heldTouchPhones[0].viewport); },
    });
    await page.tap('#picture');
    await waitForText(page, 'Press <Enter>');
    await page.tap('#enter-button');
    await waitForPlay(page);
    await page.tap('#escape-button');
    await waitForText(page, 'GAME OVER');
    const goOn = await page.waitForSelector('#go-on-button', {visible: true, timeout: patience});
    const box = await goOn.boundingBox();
    assert.ok(box.width >= 44 && box.height >= 44, 'Go on is a finger wide: ' + JSON.stringify(box));
    assert.match(await page.$eval('#go-on', function (prompt) { return prompt.textContent; }), /Enter/);
    await page.tap('#go-on-button');
    await page.waitForSelector('#play-again', {visible: true, timeout: patience});
    await page.tap('#play-again');
    await waitForText(page, 'Press <Enter>');
    assert.match(await screenText(page), /Round 1/);
    assert.deepEqual(errors, []);
    await page.close();
});

// Sets `button` down or up and waits until the game has read the pads twice since, so that
// a press lasts until the game has seen it.
async function setPad(page, button, pressed) {
    const readings = await page.evaluate(function (button, pressed) {
        window.setPad(button, pressed);
        return window.padReadings;
    }, button, pressed);
    await page.waitForFunction(function (readings) {
        return window.padReadings >= readings + 2;
    }, {timeout: patience}, readings);
}

async function pressPad(page, button) {
    await setPad(page, button, true);
    await setPad(page, button, false);
}

const pad = {a: 0, b: 1, rightTrigger: 7, back: 8, start: 9, home: 16};

test('gamepad: a face button takes the title and steers, Start goes on, Back ends; its game replays', async function () {
    const downloads = await downloadsFolder('pad-downloads');
    const {page, errors} = await openPage('page', {before: fakePad});
    await page.evaluate('window.connectPad()');
    // The key that takes the title stays queued, so Start there would pass the briefing too.
    await pressPad(page, pad.a);
    await waitForText(page, 'Press <Enter>');
    await pressPad(page, pad.start);
    await waitForPlay(page);
    let settled = await settledHeading(page);
    await pressPad(page, pad.a);
    assert.equal(await nextHeading(page, settled), 45);
    // B pressed while A is held is Space again: it steers once more.
    settled = await settledHeading(page);
    await setPad(page, pad.a, true);
    assert.equal(await nextHeading(page, settled), 45);
    settled = await settledHeading(page);
    await setPad(page, pad.b, true);
    assert.equal(await nextHeading(page, settled), 45, 'a second face button steers while the first is held');
    await setPad(page, pad.a, false);
    await setPad(page, pad.b, false);
    await pressPad(page, pad.back);
    await waitForText(page, 'GAME OVER');
    await pressPad(page, pad.start);
    await page.waitForSelector('#play-again', {visible: true, timeout: patience});
    const recording = await downloadRecording(page, downloads);
    const replay = replayNatively(recording);
    assert.equal(replay.status, 0, replay.stderr);
    assert.equal(replay.stderr, '', "the pad's game replays to its end");
    keepForCorpus(recording, 'page-gamepad.rec');
    assert.deepEqual(errors, []);
    await page.close();
});

test('gamepad: the press that takes the start layer goes no further; Home or a trigger takes the title', async function () {
    for (const button of [pad.home, pad.rightTrigger]) {
        const {page, errors} = await openPage('page', {before: fakePad, keepStartLayer: true});
        await page.waitForFunction(function () {
            return document.getElementById('start-text').dataset.state == 'ready';
        });
        const presents = await page.evaluate('Module.presentCount');
        // The browser tells of the pad as its first button goes down.
        await page.evaluate(function (button) { window.setPad(button, true); }, button);
        await page.evaluate('window.connectPad()');
        await page.waitForSelector('#start', {hidden: true});
        await setPad(page, button, false);
        // A key on the title shows the briefing at the next refresh; the game reads the pads
        // ten times more, a refresh's time over and over.
        for (let reading = 0; reading < 5; ++reading)
            await setPad(page, pad.a, false);
        assert.equal(await page.evaluate('Module.presentCount'), presents, 'the title stays: the press stayed on the page');
        await pressPad(page, button);
        await waitForText(page, 'Press <Enter>');
        assert.deepEqual(errors, []);
        await page.close();
    }
});

// Flies on until `frames` more frames of play are seen, with the ship still up in the same
// round, and gives the watch's record of the last of them.
// From the briefing through a short game to the Play again screen, and Play again pressed the
// way `playAgain` does; the new game's title is up when it returns.
async function playAgainFromTheBriefing(page, playAgain) {
    await page.keyboard.press('Enter');
    await waitForPlay(page);
    await page.keyboard.press('Escape');
    await waitForText(page, 'GAME OVER');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#play-again', {visible: true});
    const presents = await page.evaluate('Module.presentCount');
    await playAgain();
    await page.waitForSelector('#ending', {hidden: true});
    await page.waitForFunction(function (presents) { return Module.presentCount > presents; }, {}, presents);
}

test('Play again starts clean: neither its Enter nor a tap on the Enter button reaches the new game', async function () {
    const {page, errors} = await openPage('page', {
        query: '?mute',
        before: function (page) {
            return page.setViewport({width: 400, height: 740, isMobile: true, hasTouch: true});
        },
    });
    await page.keyboard.press('KeyX');
    await waitForText(page, 'Press <Enter>');
    const ways = {
        'Enter': function () { return page.keyboard.press('Enter'); },
        'a tap on Enter, then the button': async function () {
            await page.tap('#enter-button');
            await page.tap('#play-again');
        },
    };
    for (const [name, playAgain] of Object.entries(ways)) {
        await playAgainFromTheBriefing(page, playAgain);
        // A queued Enter would pass the briefing as soon as the title's key shows it.
        await page.keyboard.press('KeyX');
        await waitForText(page, 'Press <Enter>');
        await sleep(500);
        assert.match(await screenText(page), /Press <Enter>/, 'the briefing stays after ' + name);
        assert.equal((await traceRow(page)).frame, 0, 'no frame of play after ' + name);
    }
    assert.deepEqual(errors, []);
    await page.close();
});

test('the Pause key freezes the game until the next key, which goes nowhere', async function () {
    const {page, errors} = await openPage('page', {query: '?mute'});
    await page.keyboard.press('KeyX');
    await waitForText(page, 'Press <Enter>');
    await page.keyboard.press('Enter');
    await waitForPlay(page);
    await fly(page, 35);
    await page.keyboard.press('Pause');
    await page.waitForFunction('Module.paused');
    await page.waitForSelector('#paused', {visible: true});
    const paused = await traceRow(page);
    const pausedAt = Date.now(), pauseMs = 3000;
    await sleep(pauseMs);
    assert.equal((await traceRow(page)).frame, paused.frame, 'no frame while paused');
    // Escape only ends the pause: the game goes on in its first round.
    await page.keyboard.press('Escape');
    await page.waitForFunction('!Module.paused');
    await page.waitForSelector('#paused', {hidden: true});
    const after = await fly(page, 70);
    assert.equal(after.row.round, 1);
    assert.ok(after.row.energy > 0, 'still flying');
    // The pause took pauseMs at least of the time since; the clock counts the rest, but for a
    // tick of it (1/18.2 s) and its rounding.
    const wall = (Date.now() - pausedAt - pauseMs) / 1000;
    const moved = after.row.clock - paused.clock;
    assert.ok(moved <= wall + 0.1, 'the clock moved ' + moved + ' s in ' + wall.toFixed(3) + ' s not paused');
    assert.doesNotMatch(await screenText(page), /GAME OVER/);
    assert.deepEqual(errors, []);
    await page.close();
});

test('the key that ends a pause steers nothing while held on, nor after its release', async function () {
    const {page, errors} = await openPage('page', {query: '?mute'});
    await page.keyboard.press('KeyX');
    await waitForText(page, 'Press <Enter>');
    await page.keyboard.press('Enter');
    await waitForPlay(page);
    const settled = await settledHeading(page);
    await page.keyboard.press('Pause');
    await page.waitForFunction('Module.paused');
    // Space ends the pause and stays down for a second of the game's clock, the browser's
    // auto-repeats coming all the while (a key already down is sent again as a repeat).
    await page.keyboard.down('Space');
    await page.waitForFunction('!Module.paused');
    const resumed = await traceRow(page);
    let repeats = 0;
    for (let row = resumed; row.clock < resumed.clock + 1 && row.energy > 0; row = await traceRow(page)) {
        await page.keyboard.down('Space');
        ++repeats;
        await sleep(30);
    }
    await page.keyboard.up('Space');
    // Three steering ticks (0.06 s each on the game's clock) after the release, and no turn.
    const released = await traceRow(page);
    await page.waitForFunction(function (clock) {
        return window.watch.last.row.clock >= clock || window.watch.last.row.energy <= 0;
    }, {timeout: patience, polling: 20}, released.clock + 0.2);
    const headings = await page.evaluate('window.watch.headings');
    assert.ok(repeats >= 2, repeats + ' repeats of the held Space');
    assert.ok(released.energy > 0, 'still flying after the hold, energy ' + released.energy);
    assert.deepEqual(headings.slice(settled), [], 'the heading after the pause, ' + repeats + ' repeats held');
    // The next press of Space is the game's again.
    await page.keyboard.press('Space');
    assert.equal(await nextHeading(page, settled), 45, 'a new Space steers');
    assert.deepEqual(errors, []);
    await page.close();
});

async function fly(page, frames) {
    await page.evaluate('window.watch.steering = true');
    await page.waitForFunction('window.watch.last', {timeout: patience, polling: 20});
    const from = await page.evaluate('window.watch.last.row');
    await page.waitForFunction(function (from, frames) {
        const row = window.watch.last.row;
        return row.frame >= from.frame + frames || row.round != from.round || row.energy <= 0;
    }, {timeout: patience, polling: 50}, from, frames);
    const last = await page.evaluate('window.watch.last');
    assert.equal(last.row.round, from.round, 'still in round ' + from.round);
    assert.ok(last.row.energy > 0, 'still flying');
    return last;
}

// The frames a second presented from one of the watch's records to a later one, the page
// hidden for `hiddenMs` of it: as low and high as the times of the two frames allow.
function presentedRate(from, to, hiddenMs = 0) {
    const presents = to.presents - from.presents;
    return {
        low: presents / ((to.at - from.after - hiddenMs) / 1000),
        high: presents / ((to.after - from.at - hiddenMs) / 1000),
    };
}

function withinRate(frameRate, rate) {
    return frameRate >= rate.low - 2 && frameRate <= rate.high + 2;
}

function rateText(rate) {
    return rate.low.toFixed(2) + ' to ' + rate.high.toFixed(2);
}

test('pacing: at most a present a refresh and one a frame of play, at the rate the game measures', async function () {
    const {page, errors} = await openPage('page', {query: '?mute'});
    await page.keyboard.press('KeyX');
    await waitForText(page, 'Press <Enter>');
    await page.keyboard.press('Enter');
    await waitForPlay(page);
    // Five seconds of play at full speed.
    const last = await fly(page, 350);
    const first = await page.evaluate('window.watch.first');
    const presents = last.presents - first.presents, frames = last.row.frame - first.row.frame;
    const seconds = (last.at - first.at) / 1000;
    // However slow the machine, the display's refreshes bound the presents from above.
    assert.ok(presents <= refreshHz * seconds + 2,
              presents + ' presents in ' + seconds.toFixed(3) + ' s, more than one a refresh at ' +
              refreshHz + ' Hz');
    assert.ok(Math.abs(presents - frames) <= 2, presents + ' presents for ' + frames + ' frames of play');
    const rate = presentedRate(first, last);
    assert.ok(withinRate(last.row.frameRate, rate),
              'the game measured ' + last.row.frameRate + ' frames a second, ' + rateText(rate) +
              ' were presented');
    console.log('# presented ' + rateText(rate) + ' frames a second, the game measuring ' + last.row.frameRate);
    assert.deepEqual(errors, []);
    await page.close();
});

test('a hidden page stands still, says it is paused, and goes on where it was after a key', async function () {
    const {page, errors} = await openPage('page', {query: '?mute'});
    await page.keyboard.press('KeyX');
    await waitForText(page, 'Press <Enter>');
    await page.keyboard.press('Enter');
    await waitForPlay(page);
    await fly(page, 140);
    // When the page is hidden and goes on, by its own time: hidden after the game's clock has
    // stopped (a listener after the game's); going on when its pause ends, after the clock
    // has gone on, so that the clock counts no more of it as shown than the test does. The
    // watch looks on hiding, so that the last frame it saw is the last frame before.
    await page.evaluate(function () {
        window.shownOrHidden = [];
        document.addEventListener('visibilitychange', function () {
            if (!document.hidden)
                return;
            window.shownOrHidden.push({hidden: true, at: performance.now()});
            window.watch.look();
        });
        const showPaused = Module.showPaused;
        Module.showPaused = function (paused) {
            if (!paused)
                window.shownOrHidden.push({hidden: false, at: performance.now()});
            showPaused(paused);
        };
    });
    const other = await browser.newPage();
    await other.bringToFront();
    await page.waitForFunction('document.hidden', {timeout: patience, polling: 50});
    const before = await page.evaluate('window.watch.last');
    await sleep(3000);
    const still = await traceRow(page);
    await page.bringToFront();
    await page.waitForFunction('!document.hidden', {timeout: patience, polling: 50});
    // Leaving the window paused the game, and the page says so until a key.
    assert.equal(await page.evaluate('Module.paused'), true, 'paused on losing the focus');
    await page.waitForSelector('#paused', {visible: true});
    await page.keyboard.press('KeyQ');
    await page.waitForFunction('!Module.paused');
    // A second and a half of play at full speed, long enough for a jump of the hidden seconds
    // to show in the trace.
    const after = await fly(page, 105);
    const changes = await page.evaluate('window.shownOrHidden');
    await other.close();
    assert.equal(still.frame, before.row.frame, 'no frame while hidden');
    assert.deepEqual(changes.map(function (change) { return change.hidden; }), [true, false],
                     'hidden once, then shown');
    const [hiddenAt, shownAt] = changes.map(function (change) { return change.at; });
    // Shown from before the last frame until hidden and from shown until the watch saw `after`:
    // the clock moves no more than that, but for a tick of it (1/18.2 s) and its rounding.
    const shownSeconds = (hiddenAt - before.after + after.at - shownAt) / 1000;
    const moved = after.row.clock - before.row.clock;
    assert.ok(moved <= shownSeconds + 0.1,
              'the clock moved ' + moved + ' s in ' + shownSeconds.toFixed(3) + ' s shown');
    const frames = after.row.frame - before.row.frame;
    assert.ok(frames <= refreshHz * shownSeconds + 2,
              frames + ' frames in ' + shownSeconds.toFixed(3) + ' s shown, more than one a refresh');
    // Each frame moves the ship by one time step at its speed.
    const step = Math.max(Math.abs(before.row.speed), Math.abs(after.row.speed)) *
                 Math.max(before.row.timeStep, after.row.timeStep);
    assert.ok(Math.abs(after.row.shipY - before.row.shipY) <= 1.2 * step * frames,
              'the ship moved ' + (after.row.shipY - before.row.shipY) + ' in ' + frames + ' frames');
    const later = await fly(page, 140);
    const first = await page.evaluate('window.watch.first');
    const rate = presentedRate(first, later, shownAt - hiddenAt);
    assert.ok(withinRate(later.row.frameRate, rate),
              'the game measured ' + later.row.frameRate + ' frames a second after the hidden stretch, ' +
              rateText(rate) + ' were presented while shown');
    console.log('# the clock moved ' + moved.toFixed(3) + ' s in ' + shownSeconds.toFixed(3) +
                ' s shown around ' + ((shownAt - hiddenAt) / 1000).toFixed(3) + ' s hidden');
    assert.deepEqual(errors, []);
    await page.close();
});

// A fresh folder under the test's scratch folder that the browser downloads into.
async function downloadsFolder(name) {
    const downloads = path.join(scratch, name);
    fs.rmSync(downloads, {recursive: true, force: true});
    fs.mkdirSync(downloads, {recursive: true});
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    return downloads;
}

// Clicks the Recording button and gives the path of the file it downloads into `folder`.
async function downloadRecording(page, folder) {
    const before = new Set(fs.readdirSync(folder));
    await page.click('#recording-button');
    for (const end = Date.now() + patience; Date.now() < end;) {
        const names = fs.readdirSync(folder).filter(function (name) { return !before.has(name); });
        if (names.length == 1 && !names[0].endsWith('.crdownload'))
            return path.join(folder, names[0]);
        await sleep(50);
    }
    assert.fail('the Recording button downloaded nothing');
}

// The native replay of `recording`: its status, its stderr and its trace's lines.
function replayNatively(recording) {
    const trace = recording + '.csv';
    const replay = childProcess.spawnSync(
        ...dyingWithTest(path.join(nativeBuild, 'skyward'), ['--headless', '--replay', recording, '--trace', trace]),
        {cwd: nativeBuild, encoding: 'latin1'});
    const lines = fs.existsSync(trace) ? fs.readFileSync(trace, 'latin1').trim().split('\n') : [];
    return {status: replay.status, stderr: replay.stderr, lines};
}

test('the Recording button downloads the game so far and the game played; both replay natively', async function () {
    const downloads = await downloadsFolder('downloads');
    const {page, errors} = await openPage('page', {query: '?mute'});
    const startedAt = Date.now();
    await page.keyboard.press('KeyX');
    await waitForText(page, 'Press <Enter>');
    await page.keyboard.press('Enter');
    await waitForPlay(page);
    // A Space every 28 frames (0.4 s at full speed), then a little more play.
    for (const frame of [28, 56, 84]) {
        await waitForFrame(page, frame);
        await page.keyboard.press('Space');
    }
    await waitForFrame(page, 119);
    const partial = await downloadRecording(page, downloads);
    await page.keyboard.press('Escape');
    await waitForText(page, 'GAME OVER');
    const lastFrame = (await page.evaluate('Module.traceRow()')).trim().split('\n');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#play-again', {visible: true, timeout: patience});
    assert.equal(await page.evaluate('Module.endStatus'), 0);
    const whole = await downloadRecording(page, downloads);
    assert.match(path.basename(partial), /^skyward-\d{4}\.rec$/);
    assert.notEqual(path.basename(whole), path.basename(partial), 'each download has a name of its own');

    const cut = replayNatively(partial);
    assert.equal(cut.status, 0, cut.stderr);
    assert.match(cut.stderr, /ends at [\d.]+ s, where its program was stopped/);
    assert.ok(cut.lines.length > 2, 'the game so far has frames of play');

    const replay = replayNatively(whole);
    assert.equal(replay.status, 0, replay.stderr);
    assert.equal(replay.stderr, '', 'the whole recording ends with its game');
    keepForCorpus(partial, 'page-so-far.rec');
    keepForCorpus(whole, 'page-game.rec');
    assert.equal(lastFrame.length, 2, 'a frame of play was traced in the browser');
    assert.equal(replay.lines[0], lastFrame[0]);
    assert.equal(replay.lines[replay.lines.length - 1], lastFrame[1], "the replay's last frame is the browser's");
    // Played on this program's rules and data by this build, and proved by its checkpoints.
    const info = childProcess.spawnSync(...dyingWithTest(path.join(nativeBuild, 'skyward'), ['--recording-info', whole]),
        {cwd: nativeBuild, encoding: 'latin1'}).stdout;
    assert.match(info, /^rules: 1 \(this program's\)$/m);
    assert.match(info, /^fingerprint: [0-9a-f]{64} \(this build's\)$/m);
    assert.doesNotMatch(info, /differs here/);
    assert.match(info, /^checkpoints: [1-9]\d*$/m);
    const seconds = (Date.now() - startedAt) / 1000;
    console.log('# recording of ' + fs.statSync(whole).size + ' bytes for ' + seconds.toFixed(1) + ' s on the page');
    assert.deepEqual(errors, []);
    await page.close();
});

test('a title.gif that is no GIF says "Not a GIF87a file." on the picture and under it', async function () {
    variantPage('no-title', function (folder) { fs.writeFileSync(path.join(folder, 'title.gif'), 'not a picture\n'); });
    const {page} = await openPage('no-title');
    await page.waitForSelector('#play-again', {visible: true, timeout: patience});
    assert.equal(await page.$eval('#message', function (message) { return message.textContent; }),
                 'Not a GIF87a file.');
    assert.equal(await page.evaluate('Module.endStatus'), 1);
    // The message's white letters are on the canvas's first text row.
    const white = await page.evaluate(function () {
        const rgba = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 8).data;
        let count = 0;
        for (let at = 0; at < rgba.length; at += 4)
            count += rgba[at] == 255 && rgba[at + 1] == 255 && rgba[at + 2] == 255;
        return count;
    });
    assert.ok(white > 50, white + ' white pixels in the first text row');
    await page.close();
});

test('a fatal error shows its report on the canvas and its message under it', async function () {
    variantPage('bad-sprite', function (folder) {
        fs.writeFileSync(path.join(folder, 'ShipLA.put'), fs.readFileSync(path.join(folder, 'ShipLA.put')).subarray(0, 20));
    });
    const {page} = await openPage('bad-sprite');
    await page.waitForFunction(function () {
        return document.getElementById('message').textContent.includes('Bad file mode in module');
    }, {timeout: patience});
    await waitForText(page, 'Hit any key to return to system');
    // The report lets a moment pass and empties the queue before it waits for its key, so a key
    // that comes before it has done that is dropped: a key a second until the program ends.
    for (const end = Date.now() + patience; ;) {
        await page.keyboard.press('KeyX');
        const ended = await page.waitForSelector('#play-again', {visible: true, timeout: 1000})
            .catch(function () { return null; });
        if (ended)
            break;
        assert.ok(Date.now() < end, 'no key ended the report');
    }
    assert.equal(await page.evaluate('Module.endStatus'), 1);
    await page.close();
});
