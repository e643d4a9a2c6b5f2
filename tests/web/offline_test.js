// offline_test.js -- the page as an installed app in headless Chromium: its manifest and
// icons, a start with no network once loaded, a new version taking over, a server without
// the worker file, and landscape in fullscreen.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const [pagePath, , workPath] = process.argv.slice(2);
const puppeteer = require(path.join(workPath, 'node_modules', 'puppeteer-core'));
const sourceWeb = path.join(__dirname, '..', '..', 'web');

const {patience: patienceMs, sleep, copyFolder, scratchFolder, serveAndLaunch, watchedPage} = require('./browser_support');
const scratch = scratchFolder(test, path.join(workPath, 'offline_test'));
// Patient enough for a machine loaded to twice its cores.
const patience = {timeout: patienceMs};

// Pages by name (see browser_support.js's serve); `asked` notes every request as NAME/FILE.
const sites = {};
const asked = [];
let copies = 0;

// A copy of `from` with `change` applied to it, served as /NAME/; each test has its own
// folder, so its worker and caches are its own.
function variantPage(name, change = function () {}, from = pagePath) {
    const folder = path.join(scratch, name + '-' + ++copies);
    sites[name] = {folder: copyFolder(from, folder, change)};
    return folder;
}

// The worker of `folder` written again by the build's own step, for the files as they are now.
function rewriteWorker(folder) {
    childProcess.execFileSync('cmake', ['-DPAGE=' + folder, '-DTEMPLATE=' + path.join(sourceWeb, 'sw.js.in'),
                                        '-P', path.join(sourceWeb, 'write_worker.cmake')]);
}

// The files the worker is to keep: all of the folder's but the worker itself.
function pageFiles(folder) {
    return fs.readdirSync(folder).filter(function (name) { return name != 'sw.js'; }).sort();
}

// WIDTHxHEIGHT from a PNG's IHDR chunk.
function pngSize(bytes) {
    assert.equal(bytes.subarray(0, 8).toString('hex'), '89504e470d0a1a0a', 'a PNG signature');
    assert.equal(bytes.toString('latin1', 12, 16), 'IHDR');
    return bytes.readUInt32BE(16) + 'x' + bytes.readUInt32BE(20);
}

// Until the server has seen what `condition` looks for, a minute at most.
async function waitUntil(condition) {
    for (const start = Date.now(); !condition(); await sleep(50))
        assert.ok(Date.now() - start < patience.timeout, 'waited a minute in vain');
}

let browser, origin;
serveAndLaunch(test, puppeteer, sites, function (started) { ({browser, origin} = started); },
               function (request) { asked.push(request); });

// A new page on /NAME/ with its console errors collected, once the title is on the canvas.
async function openPage(name, options = {}) {
    const {page, errors} = await watchedPage(browser);
    if (options.before)
        await options.before(page);
    await page.goto(origin + '/' + name + '/');
    await waitForTitle(page);
    return {page, errors};
}

function waitForTitle(page) {
    return page.waitForFunction('window.Module && Module.presentCount >= 1', patience);
}

// Once the worker has taken the page, which it does when it has kept every file.
async function waitForWorker(page) {
    await page.waitForFunction(async function () {
        await navigator.serviceWorker.ready;
        return navigator.serviceWorker.controller !== null;
    }, patience);
}

// The files each of the page's caches holds, by name within the page's folder; the other
// pages of the origin have theirs, named after their own folders.
function cachedFiles(page) {
    return page.evaluate(async function () {
        const scope = (await navigator.serviceWorker.ready).scope;
        const kept = {};
        for (const name of await caches.keys()) {
            if (!name.includes(' ' + scope + ' '))
                continue;
            const requests = await (await caches.open(name)).keys();
            kept[name] = requests.map(function (request) { return request.url.slice(scope.length); }).sort();
        }
        return kept;
    });
}

// No network for the page nor for its worker, whose fetches are its own, and a server that
// answers nothing for the folder either way.
async function goOffline(page, name) {
    sites[name].unreachable = true;
    asked.length = 0;
    await page.setOfflineMode(true);
    const worker = await browser.waitForTarget(function (target) {
        return target.type() == 'service_worker' && target.url() == origin + '/' + name + '/sw.js';
    }, patience);
    const session = await worker.createCDPSession();
    await session.send('Network.enable');
    await session.send('Network.emulateNetworkConditions',
                       {offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
}

test('the manifest names the game, landscape, the page\'s colours and icons of the sizes it gives', async function () {
    variantPage('manifest');
    const {page} = await openPage('manifest');
    // Named once the title shows, so that it does not slow the first start.
    await page.waitForSelector('link[rel="manifest"]', patience);
    const session = await page.createCDPSession();
    const manifest = await session.send('Page.getAppManifest');
    assert.equal(manifest.url, origin + '/manifest/manifest.webmanifest');
    assert.deepEqual(manifest.errors, []);
    const data = JSON.parse(manifest.data);
    assert.equal(data.name, 'Skyward');
    assert.ok(data.short_name, 'a short name');
    assert.equal(data.start_url, '.');
    assert.ok(['fullscreen', 'standalone'].includes(data.display), data.display);
    assert.equal(data.orientation, 'landscape');
    const pageColours = await page.evaluate(function () {
        return {
            theme: document.querySelector('meta[name="theme-color"]').content,
            ground: getComputedStyle(document.body).backgroundColor,
        };
    });
    assert.equal(pageColours.ground, 'rgb(0, 0, 0)');
    assert.equal(data.background_color, '#000000');
    assert.equal(data.theme_color, pageColours.theme);

    const sizesByPurpose = {any: [], maskable: []};
    for (const icon of data.icons) {
        const response = await fetch(new URL(icon.src, manifest.url));
        assert.equal(response.status, 200, icon.src);
        assert.equal(icon.type, 'image/png');
        assert.equal(pngSize(Buffer.from(await response.arrayBuffer())), icon.sizes, icon.src);
        for (const purpose of (icon.purpose || 'any').split(' '))
            sizesByPurpose[purpose].push(icon.sizes);
    }
    assert.deepEqual(sizesByPurpose.any.sort(), ['192x192', '512x512']);
    assert.deepEqual(sizesByPurpose.maskable.sort(), ['192x192', '512x512']);

    const touchIcon = await page.$eval('link[rel="apple-touch-icon"]', function (link) { return link.href; });
    const touchResponse = await fetch(touchIcon);
    assert.equal(touchResponse.status, 200);
    assert.equal(pngSize(Buffer.from(await touchResponse.arrayBuffer())), '180x180');

    await waitForWorker(page);
    assert.deepEqual((await session.send('Page.getInstallabilityErrors')).installabilityErrors, []);
    await page.close();
});

test('once loaded, the page keeps all its files and starts with no network', async function () {
    const folder = variantPage('offline');
    const {page, errors} = await openPage('offline');
    await waitForWorker(page);
    const kept = Object.values(await cachedFiles(page));
    assert.equal(kept.length, 1, 'one cache');
    assert.deepEqual(kept[0], pageFiles(folder));

    await goOffline(page, 'offline');
    await page.reload();
    await waitForTitle(page);
    // The address with a query, as ?mute, is the same page.
    await page.goto(origin + '/offline/?mute');
    await waitForTitle(page);
    assert.equal(await page.evaluate('location.search'), '?mute');
    // At most the look for a new worker, which a start makes.
    assert.deepEqual(asked.filter(function (name) { return name != 'offline/sw.js'; }), []);
    assert.deepEqual(errors, []);
    await page.close();
});

test('a new version is fetched while the page plays, drops the old cache and is the next start', async function () {
    const first = variantPage('update');
    const {page} = await openPage('update');
    await waitForWorker(page);
    const [firstCache] = Object.keys(await cachedFiles(page));
    const firstTitle = await page.title();
    // A copy of the game elsewhere on the same site, whose cache is its own.
    const neighbour = 'skyward ' + origin + '/elsewhere/ 0123456789abcdef';
    await page.evaluate(function (name) { return caches.open(name); }, neighbour);

    // The next build: one file changed, the worker written again by the build's step.
    const second = variantPage('update', function (folder) {
        const index = path.join(folder, 'index.html');
        const text = fs.readFileSync(index, 'utf8');
        const changed = text.replace(/<title>([^<]*)<\/title>/, '<title>$1, again</title>');
        assert.notEqual(changed, text);
        fs.writeFileSync(index, changed);
        rewriteWorker(folder);
    }, first);
    assert.notEqual(fs.readFileSync(path.join(second, 'sw.js'), 'utf8'),
                    fs.readFileSync(path.join(first, 'sw.js'), 'utf8'), 'a new worker for a changed file');

    // A start finds the new version and leaves the page it found it from as it is.
    await page.reload();
    await waitForTitle(page);
    await page.evaluate(function () { window.startedBeforeTheUpdate = true; });
    await page.waitForFunction(async function (firstCache) {
        const scope = (await navigator.serviceWorker.ready).scope;
        const names = (await caches.keys()).filter(function (name) { return name.includes(' ' + scope + ' '); });
        return names.length == 1 && names[0] != firstCache;
    }, patience, firstCache);
    assert.equal(await page.title(), firstTitle);
    assert.equal(await page.evaluate('window.startedBeforeTheUpdate'), true);

    // The next start is the new version, from its own cache.
    asked.length = 0;
    await page.reload();
    await waitForTitle(page);
    assert.equal(await page.title(), firstTitle + ', again');
    assert.deepEqual(asked.filter(function (name) { return name != 'update/sw.js'; }), []);
    const kept = await cachedFiles(page);
    assert.deepEqual(Object.values(kept), [pageFiles(second)]);
    assert.ok(await page.evaluate(function (name) { return caches.has(name); }, neighbour),
              'the other copy keeps its cache');
    await page.close();
});

test('a page served without its worker file plays as before', async function () {
    variantPage('no-worker', function (folder) { fs.rmSync(path.join(folder, 'sw.js')); });
    const {page, errors} = await openPage('no-worker');
    // The page asks for its worker once it has loaded; a second registration, queued after
    // the page's, settles after it.
    await waitUntil(function () { return asked.includes('no-worker/sw.js'); });
    const again = await page.evaluate(function () {
        return navigator.serviceWorker.register('sw.js').then(function () { return 'registered'; },
                                                              function () { return 'refused'; });
    });
    assert.equal(again, 'refused');
    assert.equal(await page.evaluate('navigator.serviceWorker.getRegistration()'), undefined);
    assert.deepEqual(errors.filter(function (error) { return /uncaught/i.test(error); }), []);
    await waitForTitle(page);
    await page.close();
});

test('fullscreen asks for landscape, and a browser that refuses it still plays', async function () {
    variantPage('landscape');
    const {page, errors} = await openPage('landscape', {
        before: function (page) {
            return page.evaluateOnNewDocument(function () {
                window.orientationLocks = [];
                screen.orientation.lock = function (orientation) {
                    window.orientationLocks.push(orientation);
                    return Promise.reject(new DOMException('Not here', 'NotSupportedError'));
                };
            });
        },
    });
    await page.click('#fullscreen-button');
    await page.waitForFunction(function () { return window.orientationLocks.length > 0; }, patience);
    assert.ok(await page.evaluate('document.fullscreenElement !== null'));
    assert.deepEqual(await page.evaluate('window.orientationLocks'), ['landscape']);
    // The footer, and the button with it, is hidden in fullscreen.
    await page.evaluate('document.exitFullscreen()');
    await page.waitForFunction(function () { return document.fullscreenElement === null; }, patience);
    assert.deepEqual(await page.evaluate('window.orientationLocks'), ['landscape']);
    assert.deepEqual(errors, []);
    await page.close();
});
