// browser_support.js -- what the page's tests share: a static server of page folders by name,
// copies of a page folder, a scratch folder for each test file, Debian's Chromium started the
// same way for each test file, programs that die with the test, and pages that collect their
// errors
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');

// The ceiling of every wait, in ms: far longer than a busy machine takes, so that a wait ends
// on what the page has done, never on how fast it did it.
const patience = 60000;
const types = {
    '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
    '.wasm': 'application/wasm', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

const sleep = function (ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); };

// Serves each site of `sites` (looked up at every request) as /NAME/: its `folder`, with
// `types` over the usual ones by extension, gzip-compressed when `gzip` is set, and its
// connections cut, as if the network were down, when `unreachable` is set. `heard`, when given,
// is told of every request as NAME/FILE.
function serve(sites, heard) {
    const server = http.createServer(function (request, response) {
        const [, name, rest] = request.url.split('?')[0].match(/^\/([^/]+)\/(.*)$/) || [];
        if (heard)
            heard(name + '/' + rest);
        const site = sites[name];
        if (site && site.unreachable) {
            request.socket.destroy();
            return;
        }
        const file = site && path.join(site.folder, rest || 'index.html');
        fs.readFile(file || '', function (error, bytes) {
            if (error) {
                response.writeHead(404);
                response.end();
                return;
            }
            const extension = path.extname(file);
            const headers = {
                'Content-Type': (site.types || {})[extension] || types[extension] || 'application/octet-stream',
            };
            if (site.gzip) {
                bytes = zlib.gzipSync(bytes, {level: 9});
                headers['Content-Encoding'] = 'gzip';
            }
            response.writeHead(200, headers);
            response.end(bytes);
        });
    });
    return new Promise(function (resolve) {
        server.listen(0, '127.0.0.1', function () { resolve(server); });
    });
}

// A fresh copy of the folder `from` at `folder`, with `change` applied to the copy.
function copyFolder(from, folder, change) {
    fs.rmSync(folder, {recursive: true, force: true});
    fs.cpSync(from, folder, {recursive: true});
    change(folder);
    return folder;
}

// `command` with `args` as a child that is killed when this process ends, however it ends (a
// test killed at its timeout leaves no server running): the command and arguments to spawn.
function dyingWithTest(command, args) {
    return ['setpriv', ['--pdeathsig', 'KILL', '--', command, ...args]];
}

// An empty folder `folder` for a test file's own files, removed after its tests.
function scratchFolder(test, folder) {
    fs.rmSync(folder, {recursive: true, force: true});
    fs.mkdirSync(folder, {recursive: true});
    test.after(function () { fs.rmSync(folder, {recursive: true, force: true}); });
    return folder;
}

// Debian's Chromium, headless, through a wrapper that has it killed with this process; as root
// without its sandbox, which refuses root.
function launch(puppeteer) {
    const root = process.getuid && process.getuid() == 0;
    return puppeteer.launch({
        executablePath: path.join(__dirname, 'chromium.sh'),
        args: root ? ['--no-sandbox'] : [],
        timeout: patience,
    });
}

// Serves `sites` (with `heard`, see serve) and starts Chromium before a file's tests, and stops
// both after them; `started` is handed the browser and the server's origin.
function serveAndLaunch(test, puppeteer, sites, started, heard) {
    let server, browser;
    test.before(async function () {
        server = await serve(sites, heard);
        browser = await launch(puppeteer);
        started({browser, origin: 'http://127.0.0.1:' + server.address().port});
    });
    test.after(async function () {
        if (browser)
            await browser.close();
        if (server)
            server.close();
    });
}

// SKYWARD_BROWSER_SLOWDOWN=N runs each page's CPU N times slower (Chromium's throttling), to
// see that the tests hold on a slower machine than this one.
const slowdown = Number(process.env.SKYWARD_BROWSER_SLOWDOWN || 1);
if (!(slowdown >= 1))
    throw new Error('SKYWARD_BROWSER_SLOWDOWN is a factor of 1 or more, not ' + process.env.SKYWARD_BROWSER_SLOWDOWN);

async function slowDown(page) {
    if (slowdown == 1)
        return;
    const session = await page.createCDPSession();
    await session.send('Emulation.setCPUThrottlingRate', {rate: slowdown});
}

// A new page whose console errors and uncaught errors ("uncaught: ...") are collected in
// `errors`, waiting as long as the patience by default.
async function watchedPage(browser) {
    const page = await browser.newPage();
    await slowDown(page);
    const errors = [];
    page.on('console', function (message) {
        if (message.type() == 'error')
            errors.push(message.text());
    });
    page.on('pageerror', function (error) { errors.push('uncaught: ' + error.message); });
    page.setDefaultTimeout(patience);
    page.setDefaultNavigationTimeout(patience);
    return {page, errors};
}

// A standard pad in the page, connected by window.connectPad() as the browser tells of a pad
// at its first press; window.padReadings counts the game's readings of the pads.
function fakePad(page) {
    return page.evaluateOnNewDocument(function () {
        const buttons = Array.from({length: 17}, function () { return {pressed: false, value: 0}; });
        const pad = {id: 'test pad', index: 0, connected: true, mapping: 'standard',
                     timestamp: 0, axes: [0, 0, 0, 0], buttons: buttons};
        window.padReadings = 0;
        navigator.getGamepads = function () {
            ++window.padReadings;
            return [pad];
        };
        window.connectPad = function () {
            const connected = new Event('gamepadconnected');
            connected.gamepad = pad;
            window.dispatchEvent(connected);
        };
        window.setPad = function (button, pressed) {
            buttons[button].pressed = pressed;
            buttons[button].value = pressed ? 1 : 0;
            pad.timestamp = performance.now();
        };
    });
}

// skyward-server of the native build in `nativeBuild` on a port of its own, serving a copy of
// the page in `pagePath` and a new SQLite board in `folder`, with `options` on top; resolves to
// {server, origin} once it listens.
function startBoard(nativeBuild, pagePath, folder, options) {
    const site = copyFolder(pagePath, path.join(folder, 'site'), function () {});
    const server = childProcess.spawn(...dyingWithTest(path.join(nativeBuild, 'server', 'skyward-server'), [
        '--listen', '127.0.0.1:0', '--site', site, '--database', path.join(folder, 'board.sqlite'),
        '--data', nativeBuild, ...options,
    ]), {stdio: ['ignore', 'pipe', 'inherit']});
    return new Promise(function (resolve, reject) {
        let said = '';
        server.stdout.on('data', function (chunk) {
            said += chunk;
            const listening = said.match(/listening on (http:\/\/127\.0\.0\.1:\d+)\//);
            if (listening)
                resolve({server, origin: listening[1]});
        });
        server.on('exit', function (status) {
            reject(new Error('skyward-server ended with ' + status + ': ' + said));
        });
    });
}

module.exports = {
    patience, fakePad, types, sleep, serve, copyFolder, dyingWithTest, startBoard, scratchFolder, launch, serveAndLaunch,
    slowDown, watchedPage,
};
