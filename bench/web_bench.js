// web_bench.js -- the page in headless Chromium: its first load, the time to the title on a
// slow network, the main thread's CPU on each screen beside an empty page and a reference
// loop (in turns, the ratio their median), and how evenly the frames reach the display
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');

const [pagePath, workPath] = process.argv.slice(2);
const puppeteer = require(path.join(workPath, 'node_modules', 'puppeteer-core'));
// Chromium as the page's tests start it, killed with this benchmark however it ends.
const {launch} = require('../tests/web/browser_support');
const types = {
    '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
    '.wasm': 'application/wasm', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};
const gameHz = 70.086;

// Targets: a first load of 300 kB; the title within 2.5 s at 400 kbit/s and 150 ms latency;
// half a percent of a core on the title and the briefing; play at most 1.2 times the
// reference loop; at most 0.5 % of the display's refreshes without a new frame while keys are
// pressed, and at least 95 % of the doubled steps evenly spaced.
const targets = {
    firstLoadBytes: 300000, slowTitleMs: 2500, titleCpu: 0.005, briefingCpu: 0.005,
    playToReference: 1.2, missedRefreshes: 0.005, unevenDoubles: 0.05,
};

// A canvas stepped on a 70.086 Hz clock inside requestAnimationFrame, a moving 320x200
// picture drawn at each step: what any page showing such a game costs at the least.
const referencePage = `<!DOCTYPE html><title>reference</title>
<canvas id="screen" width="320" height="200" style="width:960px;height:600px"></canvas>
<script>
const context = document.getElementById('screen').getContext('2d', {alpha: false});
const image = new ImageData(320, 200);
const words = new Uint32Array(image.data.buffer);
const Module = {presentCount: 0};
let next = performance.now(), frame = 0;
function step(now) {
    while (now >= next) {
        ++frame;
        next += 1000 / ${gameHz};
        Module.presentCount += 1;
    }
    for (let at = 0; at < words.length; ++at)
        words[at] = 0xFF000000 | ((at + frame) * 2654435761 >>> 8);
    context.putImageData(image, 0, 0);
    requestAnimationFrame(step);
}
requestAnimationFrame(step);
</script>`;

const sleep = function (ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); };

// The page's files compressed as skyward-server sends them (Brotli at its best where the browser
// takes it, else gzip at its best, each made once), /empty and /reference beside them.
function serve(loaded) {
    const packed = new Map();
    const pack = function (name, bytes, brotli) {
        const key = name + (brotli ? ' br' : ' gzip');
        if (!packed.has(key)) {
            packed.set(key, brotli ? zlib.brotliCompressSync(bytes, {params: {
                [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
                [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
            }}) : zlib.gzipSync(bytes, {level: 9}));
        }
        return packed.get(key);
    };
    for (const name of fs.readdirSync(pagePath)) {
        const bytes = fs.readFileSync(path.join(pagePath, name));
        pack('/' + name, bytes, true);
        pack('/' + name, bytes, false);
    }
    const pages = {'/empty': '<!DOCTYPE html><title>empty</title>', '/reference': referencePage};
    const server = http.createServer(function (request, response) {
        const name = request.url.split('?')[0].replace(/^\/$/, '/index.html');
        if (pages[name]) {
            response.writeHead(200, {'Content-Type': 'text/html'});
            response.end(pages[name]);
            return;
        }
        fs.readFile(path.join(pagePath, name), function (error, bytes) {
            if (error) {
                response.writeHead(404);
                response.end();
                return;
            }
            const brotli = /\bbr\b/.test(request.headers['accept-encoding'] || '');
            const body = pack(name, bytes, brotli);
            loaded.push({name, bytes: body.length});
            response.writeHead(200, {'Content-Type': types[path.extname(name)] || 'application/octet-stream',
                                     'Content-Encoding': brotli ? 'br' : 'gzip', 'Cache-Control': 'no-store'});
            response.end(body);
        });
    });
    return new Promise(function (resolve) { server.listen(0, '127.0.0.1', function () { resolve(server); }); });
}

// The main thread's busy share over what `during` does, from the DevTools metrics.
async function cpuShare(session, during) {
    const busy = async function () {
        const {metrics} = await session.send('Performance.getMetrics');
        return metrics.find(function (metric) { return metric.name == 'TaskDuration'; }).value;
    };
    const startBusy = await busy(), start = Date.now();
    await during();
    return (await busy() - startBusy) / ((Date.now() - start) / 1000);
}

function traceRow(page) {
    return page.evaluate(function () {
        const [header, row] = Module.traceRow().trim().split('\n');
        const values = (row || '').split(',');
        const named = Object.fromEntries(header.split(',').map(function (name, at) { return [name, Number(values[at])]; }));
        return Object.assign(named, {over: Module.screenText().includes('GAME OVER')});
    });
}

// Keeps the ship off the walls by its trace, a key every 250 ms as a player with one button
// would press it: Space to turn away from the right wall, x (which the game ignores) else;
// until `seconds` have passed or the game is over.
async function fly(page, seconds) {
    await steer(page, seconds, traceRow);
}

// The same keys and page reads on the reference loop, which has no ship: a player's keys
// and the benchmark's reads then cost both pages alike.
async function flyReference(page, seconds) {
    let right = false;
    await steer(page, seconds, function () {
        right = !right;
        return page.evaluate(function (right) { return {shipX: right ? 160 : 0, over: false}; }, right);
    });
}

async function steer(page, seconds, readShip) {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
        const row = await readShip(page);
        if (row.over)
            return;
        await page.keyboard.press(row.shipX > 130 ? 'Space' : 'KeyX');
        await sleep(250);
    }
}

// Keeps the time of each of the display's refreshes and, at each that put a frame on the
// canvas, how many frames the program had finished by that frame. A page without shownFrame
// (the reference loop) shows each refresh the frames it finished.
function startCountingRefreshes(page) {
    return page.evaluate(function () {
        const kept = window.benchRefreshes = {times: [], shown: new Map()};
        const own = 'shownFrame' in Module;
        if (own) {
            let shownFrame = Module.shownFrame;
            Object.defineProperty(Module, 'shownFrame', {
                configurable: true,
                get: function () { return shownFrame; },
                set: function (frame) {
                    shownFrame = frame;
                    kept.shown.set(frame.time, frame.count);
                },
            });
        }
        const count = function (time) {
            if (window.benchRefreshes !== kept)
                return;
            kept.times.push(time);
            if (!own)
                kept.shown.set(time, Module.presentCount);
            requestAnimationFrame(count);
        };
        requestAnimationFrame(count);
    });
}

// The frames each refresh moved the canvas on by.
async function refreshSteps(page) {
    const {times, shown} = await page.evaluate(function () {
        const kept = window.benchRefreshes;
        window.benchRefreshes = null;
        return {times: kept.times, shown: Object.fromEntries(kept.shown)};
    });
    let last = null;
    return times.map(function (time) {
        const count = shown[time];
        if (count === undefined)
            return {time, steps: 0};
        const steps = last === null ? 0 : count - last;
        last = count;
        return {time, steps};
    });
}

// The refreshes that showed no new frame, and the gaps between refreshes that showed two (70
// frames on 60 refreshes) that are not as even as the two rates allow: on refreshes at R Hz, a
// frame comes twice every R / (70.086 - R) refreshes, so each gap is that many rounded down or
// up. The refreshes after the last frame (the game over) are not counted.
async function pacingOf(page) {
    const refreshes = await refreshSteps(page);
    let settled = refreshes.slice(10);
    const lastFrame = settled.findLastIndex(function (refresh) { return refresh.steps > 0; });
    settled = settled.slice(0, lastFrame + 1);
    const missed = settled.filter(function (refresh) { return refresh.steps == 0; }).length;
    const seconds = settled.length > 1 ? (settled[settled.length - 1].time - settled[0].time) / 1000 : 0;
    const refreshRate = seconds > 0 ? (settled.length - 1) / seconds : 0;
    const spacing = refreshRate / (gameHz - refreshRate);
    const doubles = [];
    settled.forEach(function (refresh, at) { if (refresh.steps >= 2) doubles.push(at); });
    const gaps = doubles.slice(1).map(function (at, i) { return at - doubles[i]; });
    const uneven = gaps.filter(function (gap) {
        return gap < Math.floor(spacing) || gap > Math.ceil(spacing);
    }).length;
    return {refreshes: settled.length, seconds, missed, doubles: doubles.length, gaps: gaps.length, uneven};
}

// The rounds' pacing as one: their counts summed, the shares of the sums.
function pooledPacing(rounds) {
    const sum = function (name) {
        return rounds.reduce(function (total, pacing) { return total + pacing[name]; }, 0);
    };
    const seconds = sum('seconds'), refreshes = sum('refreshes');
    return {refreshes, seconds, refreshRate: seconds > 0 ? (refreshes - rounds.length) / seconds : 0,
            missed: sum('missed') / Math.max(refreshes, 1), doubles: sum('doubles'),
            uneven: sum('uneven') / Math.max(sum('gaps'), 1)};
}

function median(values) {
    const sorted = values.slice().sort(function (a, b) { return a - b; });
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// A page of its own browser context, so that nothing is cached from another's visit.
async function measurePage(browser, url, during) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const session = await page.createCDPSession();
    await session.send('Performance.enable');
    await page.goto(url);
    const result = await during(page, session);
    await context.close();
    return result;
}

async function main() {
    const loaded = [];
    const server = await serve(loaded);
    const origin = 'http://127.0.0.1:' + server.address().port;
    const browser = await launch(puppeteer);
    const seconds = 8;
    const rounds = 3;

    const emptyCpu = await measurePage(browser, origin + '/empty', function (page, session) {
        return cpuShare(session, sleep.bind(null, seconds * 1000));
    });
    // The reference loop and play in turns, each round's play in a game of its own, so that
    // a change in the machine's load falls on both alike; the ratio is the rounds' median.
    const references = [], plays = [];
    let game = null;
    for (let round = 0; round < rounds; ++round) {
        references.push(await measurePage(browser, origin + '/reference', async function (page, session) {
            await startCountingRefreshes(page);
            const cpu = await cpuShare(session, function () { return flyReference(page, seconds); });
            return {cpu, pacing: await pacingOf(page)};
        }));
        plays.push(await measurePage(browser, origin + '/?mute', async function (page, session) {
            await page.waitForFunction('Module.firstPresentAt');
            const titleMs = await page.evaluate('Module.firstPresentAt');
            await page.waitForFunction('document.getElementById("start-text").dataset.state == "ready"');
            await sleep(500);
            if (round == 0) {
                const firstLoadBytes = loaded.reduce(function (sum, file) { return sum + file.bytes; }, 0);
                game = {titleMs, firstLoadBytes, titleCpu: await cpuShare(session, sleep.bind(null, seconds * 1000))};
            }
            // The first key only takes the start layer away.
            await page.keyboard.press('KeyQ');
            await page.keyboard.press('KeyX');
            await page.waitForFunction('Module.screenText().includes("Press <Enter>")');
            await sleep(500);
            if (round == 0)
                game.briefingCpu = await cpuShare(session, sleep.bind(null, seconds * 1000));
            await page.keyboard.press('Enter');
            await sleep(500);
            await startCountingRefreshes(page);
            const cpu = await cpuShare(session, function () { return fly(page, seconds); });
            return {cpu, pacing: await pacingOf(page)};
        }));
    }
    const ratios = plays.map(function (play, round) { return play.cpu / references[round].cpu; });
    game.playCpu = median(plays.map(function (play) { return play.cpu; }));
    game.pacing = pooledPacing(plays.map(function (play) { return play.pacing; }));
    const reference = {cpu: median(references.map(function (one) { return one.cpu; })),
                       pacing: pooledPacing(references.map(function (one) { return one.pacing; }))};
    const slowTitleMs = await measurePage(browser, 'about:blank', async function (page, session) {
        await session.send('Network.enable');
        await session.send('Network.emulateNetworkConditions', {
            offline: false, latency: 150, downloadThroughput: 400000 / 8, uploadThroughput: 400000 / 8,
        });
        await page.goto(origin + '/?mute&slow');
        await page.waitForFunction('Module.firstPresentAt', {timeout: 60000});
        return page.evaluate('Module.firstPresentAt');
    });
    await browser.close();
    server.close();

    const firstFiles = new Map();
    for (const file of loaded)
        firstFiles.set(file.name, file.bytes);
    for (const [name, bytes] of firstFiles)
        console.log('  ' + name + ': ' + bytes + ' bytes compressed');
    console.log('main-thread CPU, share of a core: empty page ' + emptyCpu.toFixed(4) + ', title ' +
                game.titleCpu.toFixed(4) + ', briefing ' + game.briefingCpu.toFixed(4) + ', play (median) ' +
                game.playCpu.toFixed(4) + ', reference loop (median) ' + reference.cpu.toFixed(4));
    for (const [name, pacing] of [['play', game.pacing], ['reference loop', reference.pacing]]) {
        console.log('pacing of ' + name + ' over ' + pacing.refreshes + ' refreshes in ' + pacing.seconds.toFixed(1) +
                    ' s at ' + pacing.refreshRate.toFixed(2) + ' Hz: ' +
                    (100 * pacing.missed).toFixed(2) + ' % without a new frame, ' +
                    (100 * pacing.uneven).toFixed(2) + ' % of the gaps between its ' + pacing.doubles +
                    ' doubled steps uneven');
    }
    console.log('play CPU / reference loop CPU by round: ' +
                ratios.map(function (ratio) { return ratio.toFixed(3); }).join(', '));
    console.log('navigation to title, ms: ' + game.titleMs.toFixed(0));
    const lines = [
        ['first load, bytes compressed', game.firstLoadBytes, targets.firstLoadBytes],
        ['navigation to title at 400 kbit/s and 150 ms, ms', slowTitleMs, targets.slowTitleMs],
        ['main-thread CPU on the title, share of a core', game.titleCpu, targets.titleCpu],
        ['main-thread CPU on the briefing, share of a core', game.briefingCpu, targets.briefingCpu],
        ['play CPU / reference loop CPU, median of ' + rounds + ' rounds', median(ratios), targets.playToReference],
        ['refreshes without a new frame in play, share', game.pacing.missed, targets.missedRefreshes],
        ['doubled steps unevenly spaced in play, share', game.pacing.uneven, targets.unevenDoubles],
    ];
    let failed = false;
    for (const [name, value, target] of lines) {
        console.log(name + ' / target: ' + (value / target).toFixed(3) + ' (' + Number(value.toFixed(4)) + ' of ' + target + ')');
        failed = failed || value > target;
    }
    process.exitCode = failed ? 1 : 0;
}

main();
