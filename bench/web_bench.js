// web_bench.js -- the page's first load, time to title, CPU and frame rate in headless Chromium
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');

const [pagePath, workPath] = process.argv.slice(2);
const puppeteer = require(path.join(workPath, 'node_modules', 'puppeteer-core'));
const types = {
    '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
    '.wasm': 'application/wasm', '.png': 'image/png',
};

// Targets: a first load of 300 kB, the title within a second, 1 % of a core on the
// briefing and 15 % in play.
const targets = {firstLoadBytes: 300000, titleMs: 1000, briefingCpu: 0.01, playCpu: 0.15};

const sleep = function (ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); };

// Every file a first visit fetches, gzip-compressed as a server sends them.
function serve(loaded) {
    const server = http.createServer(function (request, response) {
        const name = request.url.split('?')[0].replace(/^\/$/, '/index.html');
        fs.readFile(path.join(pagePath, name), function (error, bytes) {
            if (error) {
                response.writeHead(404);
                response.end();
                return;
            }
            const packed = zlib.gzipSync(bytes, {level: 9});
            loaded.push({name, bytes: packed.length});
            response.writeHead(200, {'Content-Type': types[path.extname(name)] || 'application/octet-stream',
                                     'Content-Encoding': 'gzip'});
            response.end(packed);
        });
    });
    return new Promise(function (resolve) { server.listen(0, '127.0.0.1', function () { resolve(server); }); });
}

// The main thread's busy share over `seconds`, from the DevTools metrics.
async function cpuShare(session, seconds, during) {
    const busy = async function () {
        const {metrics} = await session.send('Performance.getMetrics');
        return metrics.find(function (metric) { return metric.name == 'TaskDuration'; }).value;
    };
    const startBusy = await busy(), start = Date.now();
    await during(seconds);
    return (await busy() - startBusy) / ((Date.now() - start) / 1000);
}

function traceRow(page) {
    return page.evaluate(function () {
        const [header, row] = Module.traceRow().trim().split('\n');
        const values = (row || '').split(',');
        return Object.fromEntries(header.split(',').map(function (name, at) { return [name, Number(values[at])]; }));
    });
}

// Keeps the ship off the walls by its trace, as a player with one button would.
async function fly(page, seconds) {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
        if ((await traceRow(page)).shipX > 130)
            await page.keyboard.press('Space');
        await sleep(60);
    }
}

async function main() {
    const loaded = [];
    const server = await serve(loaded);
    const root = process.getuid && process.getuid() == 0;
    const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', args: root ? ['--no-sandbox'] : []});
    const page = await browser.newPage();
    const session = await page.createCDPSession();
    await session.send('Performance.enable');
    await page.goto('http://127.0.0.1:' + server.address().port + '/?mute');
    await page.waitForFunction('Module.firstPresentAt');
    const titleMs = await page.evaluate('Module.firstPresentAt');
    await sleep(500);
    const firstLoadBytes = loaded.reduce(function (sum, file) { return sum + file.bytes; }, 0);

    await page.keyboard.press('KeyX');
    await sleep(500);
    const briefingCpu = await cpuShare(session, 5, sleep.bind(null, 5000));
    await page.keyboard.press('Enter');
    await sleep(500);
    const first = await page.evaluate('({count: Module.presentCount, at: performance.now()})');
    const playCpu = await cpuShare(session, 8, function () { return fly(page, 8); });
    const last = await page.evaluate('({count: Module.presentCount, at: performance.now()})');
    const framesPerSecond = (last.count - first.count) / ((last.at - first.at) / 1000);
    await browser.close();
    server.close();

    for (const file of loaded)
        console.log('  ' + file.name + ': ' + file.bytes + ' bytes gzip');
    const lines = [
        ['first load, bytes gzip', firstLoadBytes, targets.firstLoadBytes],
        ['navigation to title, ms', titleMs, targets.titleMs],
        ['main-thread CPU on the briefing, share of a core', briefingCpu, targets.briefingCpu],
        ['main-thread CPU in play (the test steering), share of a core', playCpu, targets.playCpu],
    ];
    let failed = false;
    for (const [name, value, target] of lines) {
        console.log(name + ' / target: ' + (value / target).toFixed(3) + ' (' + Number(value.toFixed(4)) + ' of ' + target + ')');
        failed = failed || value > target;
    }
    console.log('frames presented a second in play: ' + framesPerSecond.toFixed(2));
    process.exitCode = failed ? 1 : 0;
}

main();
