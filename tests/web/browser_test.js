// browser_test.js -- the page in headless Chromium: picture, keys, touch, gamepad, a hidden
// page, pacing and the ends, checked against the native headless game where they can be.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const [pagePath, nativeBuild, workPath] = process.argv.slice(2);
const puppeteer = require(path.join(workPath, 'node_modules', 'puppeteer-core'));

const refreshHz = 70.086;
const types = {
    '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
    '.wasm': 'application/wasm', '.png': 'image/png',
};

// Pages by folder: /NAME/ is the folder `folders[NAME]`.
const folders = {page: pagePath};

function serve() {
    const server = http.createServer(function (request, response) {
        const [, name, rest] = request.url.split('?')[0].match(/^\/([^/]+)\/(.*)$/) || [];
        const file = folders[name] && path.join(folders[name], rest || 'index.html');
        fs.readFile(file || '', function (error, bytes) {
            if (error) {
                response.writeHead(404);
                response.end();
                return;
            }
            response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
            response.end(bytes);
        });
    });
    return new Promise(function (resolve) {
        server.listen(0, '127.0.0.1', function () { resolve(server); });
    });
}

// The page folder copied with `change` applied to the copy, served as /NAME/.
function variantPage(name, change) {
    const folder = path.join(workPath, name);
    fs.rmSync(folder, {recursive: true, force: true});
    fs.cpSync(pagePath, folder, {recursive: true});
    change(folder);
    folders[name] = folder;
}

// The native game, headless, on `script`, from its build folder (where its data files are).
function runNative(name, script) {
    const folder = path.join(workPath, 'native-' + name);
    fs.mkdirSync(folder, {recursive: true});
    const scriptPath = path.join(folder, 'script');
    fs.writeFileSync(scriptPath, script.replaceAll('OUT/', folder + '/'));
    childProcess.execFileSync(path.join(nativeBuild, 'skyward'), ['--headless', '--script', scriptPath],
                              {cwd: nativeBuild, stdio: ['ignore', 'ignore', 'pipe']});
    return folder;
}

// A binary PPM's pixels as red, green, blue bytes.
function readPpm(file) {
    const bytes = fs.readFileSync(file);
    const header = bytes.toString('latin1', 0, 20).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
    return {width: Number(header[1]), height: Number(header[2]), rgb: bytes.subarray(header[0].length)};
}

const sleep = function (ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); };

let server, browser, origin;

test.before(async function () {
    server = await serve();
    origin = 'http://127.0.0.1:' + server.address().port;
    const root = process.getuid && process.getuid() == 0;
    browser = await puppeteer.launch({
        executablePath: '/usr/bin/chromium',
        args: root ? ['--no-sandbox'] : [],
    });
});

test.after(async function () {
    if (browser)
        await browser.close();
    if (server)
        server.close();
});

// A new page on /NAME/ with its console errors collected, once the title is on the canvas.
async function openPage(name, options = {}) {
    const page = await browser.newPage();
    const errors = [];
    page.on('console', function (message) {
        if (message.type() == 'error')
            errors.push(message.text());
    });
    page.on('pageerror', function (error) { errors.push(error.message); });
    if (options.before)
        await options.before(page);
    await page.goto(origin + '/' + name + '/' + (options.query || ''));
    await page.waitForFunction('Module.presentCount >= 1 || Module.endStatus !== undefined');
    return {page, errors};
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
    }, {timeout: 5000}, wanted);
}

// Play has begun once a frame of round `round` is traced.
async function waitForPlay(page, round = 1) {
    await page.waitForFunction(function (round) {
        const lines = Module.traceRow().trim().split('\n');
        return lines.length == 2 && Number(lines[1].split(',')[0]) == round &&
               Number(lines[1].split(',')[1]) > 0;
    }, {timeout: 5000}, round);
}

// Waits for the heading to leave `from` and gives the new one.
async function nextHeading(page, from) {
    await page.waitForFunction(function (from) {
        const lines = Module.traceRow().trim().split('\n');
        return Number(lines[1].split(',')[5]) != from;
    }, {timeout: 2000}, from);
    return (await traceRow(page)).heading;
}

// Steering is at 30 degrees until Space: waits for the ship to settle there.
async function settledHeading(page) {
    await page.waitForFunction(function () {
        const lines = Module.traceRow().trim().split('\n');
        return Number(lines[1].split(',')[5]) == 30;
    }, {timeout: 3000});
}

test('the title is the native title pixel for pixel, with no console error', async function () {
    const native = runNative('title', 'wait 1\nscreenshot OUT/title.ppm\nquit\n');
    const expected = readPpm(path.join(native, 'title.ppm'));
    const {page, errors} = await openPage('page');
    await sleep(300);
    const shown = await page.evaluate(function () {
        const canvas = document.getElementById('screen');
        const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        return {width: canvas.width, height: canvas.height, rgba: Array.from(rgba)};
    });
    assert.equal(shown.width, expected.width);
    assert.equal(shown.height, expected.height);
    let differing = 0;
    for (let at = 0; at < shown.width * shown.height; ++at) {
        for (let channel = 0; channel < 3; ++channel)
            differing += shown.rgba[at * 4 + channel] != expected.rgb[at * 3 + channel];
    }
    assert.equal(differing, 0, 'pixel components that differ from the native screenshot');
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
    await settledHeading(page);
    await page.keyboard.press('Space');
    assert.equal(await nextHeading(page, 30), 45, 'Space turns the ship towards 150 at the next tick');
    assert.equal(await page.evaluate('window.scrollY'), 0, 'Space does not scroll the page');

    await page.keyboard.press('Escape');
    await waitForText(page, 'GAME OVER - LVL 1');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#play-again', {visible: true, timeout: 3000});
    assert.equal(await page.evaluate('Module.endStatus'), 0);

    await page.click('#play-again');
    await page.waitForSelector('#ending', {hidden: true});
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
    const screen = await page.$eval('#screen', function (canvas) {
        const box = canvas.getBoundingClientRect();
        return {x: box.x + box.width / 2, y: box.y + box.height / 2};
    });
    await page.touchscreen.tap(screen.x, screen.y);
    await waitForText(page, 'Press <Enter>');
    await page.tap('#enter-button');
    await waitForPlay(page);
    await settledHeading(page);
    await page.touchscreen.tap(screen.x, screen.y);
    assert.equal(await nextHeading(page, 30), 45);
    await page.tap('#escape-button');
    await waitForText(page, 'GAME OVER');
    assert.deepEqual(errors, []);
    await page.close();
});

test('gamepad: a face button takes the title and steers, Start goes on, Back ends', async function () {
    const {page, errors} = await openPage('page', {
        before: function (page) {
            return page.evaluateOnNewDocument(function () {
                const buttons = Array.from({length: 17}, function () { return {pressed: false, value: 0}; });
                const pad = {id: 'test pad', index: 0, connected: true, mapping: 'standard',
                             timestamp: 0, axes: [0, 0, 0, 0], buttons: buttons};
                navigator.getGamepads = function () { return [pad]; };
                window.connectPad = function () {
                    const connected = new Event('gamepadconnected');
                    connected.gamepad = pad;
                    window.dispatchEvent(connected);
                };
                window.pressPad = function (button, pressed) {
                    buttons[button].pressed = pressed;
                    buttons[button].value = pressed ? 1 : 0;
                    pad.timestamp = performance.now();
                };
            });
        },
    });
    const press = async function (button) {
        await page.evaluate(function (button) { window.pressPad(button, true); }, button);
        await sleep(80);
        await page.evaluate(function (button) { window.pressPad(button, false); }, button);
        await sleep(80);
    };
    await page.evaluate('window.connectPad()');
    // The key that takes the title stays queued, so Start there would pass the briefing too.
    await press(0);
    await waitForText(page, 'Press <Enter>');
    await press(9);
    await waitForPlay(page);
    await settledHeading(page);
    await press(0);
    assert.equal(await nextHeading(page, 30), 45);
    await press(8);
    await waitForText(page, 'GAME OVER');
    assert.deepEqual(errors, []);
    await page.close();
});

// Keeps the ship off the walls for `seconds`, from the trace: at 30 degrees it drifts right,
// so Space (towards 150, left) while it is right of the middle of the shaft.
const middleX = 130;

async function fly(page, seconds) {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
        const row = await traceRow(page);
        if (row.shipX > middleX)
            await page.keyboard.press('Space');
        await sleep(60);
    }
}

async function presentsNow(page) {
    return page.evaluate('({count: Module.presentCount, at: performance.now()})');
}

test('pacing: ten seconds of play at 70.086 refreshes a second, the game measuring about 70', async function () {
    const {page, errors} = await openPage('page', {query: '?mute'});
    await page.keyboard.press('KeyX');
    await waitForText(page, 'Press <Enter>');
    await page.keyboard.press('Enter');
    await waitForPlay(page);
    await sleep(500);
    const first = await presentsNow(page);
    await fly(page, 10);
    const last = await presentsNow(page);
    const rate = (last.count - first.count) / ((last.at - first.at) / 1000);
    const row = await traceRow(page);
    assert.equal(row.round, 1, 'still in the first round');
    assert.ok(row.energy > 0, 'still flying');
    assert.ok(Math.abs(rate - refreshHz) <= 0.5,
              'presented ' + rate.toFixed(3) + ' frames a second, not ' + refreshHz + ' within 0.5');
    assert.ok(Math.abs(row.frameRate - 70) <= 2, 'the game measured ' + row.frameRate + ' frames a second');
    console.log('# measured refresh rate ' + rate.toFixed(3) + ' Hz, game frame rate ' + row.frameRate);
    assert.deepEqual(errors, []);
    await page.close();
});

test('a hidden page stands still and goes on where it was', async function () {
    const {page, errors} = await openPage('page', {query: '?mute'});
    await page.keyboard.press('KeyX');
    await waitForText(page, 'Press <Enter>');
    await page.keyboard.press('Enter');
    await waitForPlay(page);
    await fly(page, 2);
    const other = await browser.newPage();
    await other.bringToFront();
    await page.waitForFunction('document.hidden', {timeout: 3000});
    const before = await traceRow(page);
    await sleep(3000);
    const still = await traceRow(page);
    await page.bringToFront();
    await page.waitForFunction('!document.hidden');
    const shownAt = Date.now();
    // The game reads the clock for its frame rate about once a second: long enough for a
    // jump of the hidden seconds to show in the trace.
    await sleep(1500);
    const after = await traceRow(page);
    const shownSeconds = (Date.now() - shownAt) / 1000;
    await other.close();
    assert.equal(still.frame, before.frame, 'no frame while hidden');
    assert.ok(after.clock - before.clock <= shownSeconds + 0.3,
              'the clock moved ' + (after.clock - before.clock) + ' s in ' + shownSeconds + ' s shown');
    assert.ok(after.frame - before.frame <= 70 * shownSeconds + 10,
              (after.frame - before.frame) + ' frames in ' + shownSeconds + ' s shown');
    assert.ok(Math.abs(after.shipY - before.shipY) <= 1.2 * before.speed * shownSeconds,
              'the ship moved ' + (after.shipY - before.shipY));
    await fly(page, 2);
    const later = await traceRow(page);
    assert.ok(Math.abs(later.frameRate - before.frameRate) <= 2,
              'frame rate ' + before.frameRate + ' before, ' + later.frameRate + ' after');
    assert.deepEqual(errors, []);
    await page.close();
});

// Clicks the Recording button and gives the path of the file it downloads into `folder`.
async function downloadRecording(page, folder) {
    const before = new Set(fs.readdirSync(folder));
    await page.click('#recording-button');
    for (let waited = 0; waited < 5000; waited += 50) {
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
        path.join(nativeBuild, 'skyward'), ['--headless', '--replay', recording, '--trace', trace],
        {cwd: nativeBuild, encoding: 'latin1'});
    const lines = fs.existsSync(trace) ? fs.readFileSync(trace, 'latin1').trim().split('\n') : [];
    return {status: replay.status, stderr: replay.stderr, lines};
}

test('the Recording button downloads the game so far and the game played; both replay natively', async function () {
    const downloads = path.join(workPath, 'downloads');
    fs.rmSync(downloads, {recursive: true, force: true});
    fs.mkdirSync(downloads, {recursive: true});
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    const {page, errors} = await openPage('page', {query: '?mute'});
    const startedAt = Date.now();
    await page.keyboard.press('KeyX');
    await waitForText(page, 'Press <Enter>');
    await page.keyboard.press('Enter');
    await waitForPlay(page);
    for (let space = 0; space < 3; ++space) {
        await sleep(400);
        await page.keyboard.press('Space');
    }
    await sleep(500);
    const partial = await downloadRecording(page, downloads);
    await page.keyboard.press('Escape');
    await waitForText(page, 'GAME OVER');
    const lastFrame = (await page.evaluate('Module.traceRow()')).trim().split('\n');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#play-again', {visible: true, timeout: 3000});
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
    assert.equal(lastFrame.length, 2, 'a frame of play was traced in the browser');
    assert.equal(replay.lines[0], lastFrame[0]);
    assert.equal(replay.lines[replay.lines.length - 1], lastFrame[1], "the replay's last frame is the browser's");
    const seconds = (Date.now() - startedAt) / 1000;
    console.log('# recording of ' + fs.statSync(whole).size + ' bytes for ' + seconds.toFixed(1) + ' s on the page');
    assert.deepEqual(errors, []);
    await page.close();
});

test('a page without title.gif says "Not a GIF87a file." on the picture and under it', async function () {
    variantPage('no-title', function (folder) { fs.rmSync(path.join(folder, 'title.gif')); });
    const {page} = await openPage('no-title');
    await page.waitForSelector('#play-again', {visible: true, timeout: 5000});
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
    }, {timeout: 5000});
    await waitForText(page, 'Hit any key to return to system');
    // The report lets a moment pass and empties the queue before it waits for its key.
    await sleep(700);
    await page.keyboard.press('KeyX');
    await page.waitForSelector('#play-again', {visible: true, timeout: 3000});
    assert.equal(await page.evaluate('Module.endStatus'), 1);
    await page.close();
});
