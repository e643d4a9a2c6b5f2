// page_test.js -- the page around the game in headless Chromium: the picture's fit on phones
// and a desktop, the start layer and keys on buttons, loading on a slow line, the player's
// words for files that do not come, pausing, and Play again by a pad.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const [pagePath, , workPath] = process.argv.slice(2);
const puppeteer = require(path.join(workPath, 'node_modules', 'puppeteer-core'));

const {
    patience, fakePad, copyFolder, scratchFolder, serveAndLaunch, slowDown, watchedPage,
} = require('./browser_support');
const scratch = scratchFolder(test, path.join(workPath, 'page_test'));

const dataNames = ['title.gif', 'Ship.put', 'Shipld.put', 'ShipLB.put', 'ShipLA.put', 'ShipRA.put',
                   'ShipRB.put', 'ShipRC.put', 'ShipRD.put'];
const hints = {
    keyboard: 'Space steers, Enter goes on, Escape ends',
    touch: 'Tap the picture to steer; Enter goes on, Esc ends',
    pad: 'A steers, Start goes on, Back ends',
};
const soundHint = 'Tap or press a key for sound';

// Sites by name (see browser_support.js's serve).
const sites = {page: {folder: pagePath}};

// The page folder copied with `change` applied to the copy, served as /NAME/ with `options`
// (see sites).
function variantPage(name, change, options = {}) {
    const folder = copyFolder(pagePath, path.join(scratch, name), change);
    sites[name] = Object.assign({folder}, options);
}

let browser, origin;
serveAndLaunch(test, puppeteer, sites, function (started) { ({browser, origin} = started); });

const shownOrEnded = 'Module.shownCount >= 1 || Module.endStatus !== undefined';
// The page listens to the pads once it says "Tap or press a key to start".
const startReady = 'document.getElementById("start-text").dataset.state == "ready"';

// A new page on /NAME/ at `options.viewport` with its console errors collected, once
// `options.until` holds: by default, once the title is on the picture.
async function openPage(name, options = {}) {
    const {page, errors} = await watchedPage(browser);
    if (options.viewport)
        await page.setViewport(options.viewport);
    if (options.before)
        await options.before(page);
    await page.goto(origin + '/' + name + '/' + (options.query || '?mute'));
    await page.waitForFunction(options.until || shownOrEnded);
    return {page, errors};
}

function textOf(page, selector) {
    return page.$eval(selector, function (element) { return element.textContent; });
}

async function waitForText(page, wanted) {
    await page.waitForFunction(function (wanted) {
        return Module.screenText().includes(wanted);
    }, {}, wanted);
}

// Play has begun once a frame of the first round is traced.
async function waitForPlay(page) {
    await page.waitForFunction(function () {
        const lines = Module.traceRow().trim().split('\n');
        return lines.length == 2 && Number(lines[1].split(',')[1]) > 0;
    });
}

async function startWithKey(page) {
    await page.keyboard.press('KeyX');
    await page.waitForSelector('#start', {hidden: true});
}

// From now on, what reaches the game's own handlers: they were added before these, on the
// window for keys and on the tap targets, so these see an event exactly when they do.
async function watchWhatReachesGame(page) {
    await page.evaluate(function () {
        window.reachedGame = [];
        for (const type of ['keydown', 'keyup']) {
            window.addEventListener(type, function (event) {
                reachedGame.push(type + ' ' + event.code);
            }, true);
        }
        for (const id of ['picture', 'enter-button', 'escape-button']) {
            for (const type of ['touchstart', 'touchend', 'mousedown', 'mouseup']) {
                document.getElementById(id).addEventListener(type, function () {
                    reachedGame.push(type + ' ' + id);
                });
            }
        }
    });
}

function whatReachedGame(page) {
    return page.evaluate('window.reachedGame');
}

// -- The layout: the picture's frame and scaling for each mode, and the buttons around it.

const phone = {deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const layouts = [
    {name: 'phone upright 390x844', viewport: {width: 390, height: 844, ...phone}, upright: true},
    {name: 'phone upright 360x780', viewport: {width: 360, height: 780, ...phone}, upright: true},
    {name: 'phone on its side 844x390', viewport: {width: 844, height: 390, ...phone}, side: true},
    {name: 'phone on its side 667x375', viewport: {width: 667, height: 375, ...phone}, side: true},
    {name: 'desktop 1280x800', viewport: {width: 1280, height: 800, deviceScaleFactor: 1}},
];

// Where the page has put things, in CSS pixels, and the canvases' own sizes.
function layoutOf(page) {
    return page.evaluate(function () {
        const boxOf = function (element) {
            const box = element.getBoundingClientRect();
            return {left: box.left, top: box.top, right: box.right, bottom: box.bottom,
                    width: box.width, height: box.height};
        };
        const linesOf = function (element) {
            const range = document.createRange();
            range.selectNodeContents(element);
            return new Set(Array.from(range.getClientRects(), function (box) { return Math.round(box.top); })).size;
        };
        const picture = document.getElementById('picture');
        const screen = document.getElementById('screen');
        const shown = Array.from(document.querySelectorAll('button')).filter(function (button) {
            return button.getClientRects().length > 0;
        });
        return {
            ratio: devicePixelRatio,
            viewport: {width: innerWidth, height: innerHeight},
            scroll: {width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight,
                     x: scrollX, y: scrollY},
            stage: boxOf(document.getElementById('stage')),
            picture: boxOf(picture),
            enlarged: {width: picture.width, height: picture.height},
            screen: {width: screen.width, height: screen.height},
            buttons: shown.map(function (button) {
                return {id: button.id, box: boxOf(button), lines: linesOf(button),
                        touchKey: button.parentElement.id == 'touch-keys', tool: button.parentElement.id == 'tools'};
            }),
            controls: document.getElementById('controls').textContent,
        };
    });
}

// Screen pixels on #picture that are not the screen's pixel under them enlarged by nearest
// neighbour, of a grid of samples.
function unsharpPixels(page) {
    return page.evaluate(function () {
        const picture = document.getElementById('picture');
        const screen = document.getElementById('screen');
        const big = picture.getContext('2d').getImageData(0, 0, picture.width, picture.height).data;
        const small = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
        const across = picture.width / screen.width, down = picture.height / screen.height;
        let differing = 0, compared = 0;
        for (let y = 0; y < picture.height; y += 7) {
            for (let x = 0; x < picture.width; x += 5) {
                const at = (y * picture.width + x) * 4;
                const from = (Math.floor(y / down) * screen.width + Math.floor(x / across)) * 4;
                differing += big[at] != small[from] || big[at + 1] != small[from + 1] ||
                             big[at + 2] != small[from + 2];
                ++compared;
            }
        }
        return {differing, compared};
    });
}

// The largest 4:3 frame in the stage's whole device pixels.
function expectedFrame(layout) {
    const width = Math.floor(layout.stage.width * layout.ratio);
    const height = Math.floor(layout.stage.height * layout.ratio);
    if (width > height * 4 / 3)
        return {width: Math.round(height * 4 / 3), height};
    return {width, height: Math.round(width * 3 / 4)};
}

// The layout once the picture has been fitted to a change of its space (the fit follows the
// resize a refresh or more later), checked: a picture still unfitted after ten seconds fails.
async function fittedLayoutOf(page, mode) {
    const deadline = Date.now() + 10000;
    for (;;) {
        const layout = await layoutOf(page);
        try {
            checkPicture(layout, mode);
            return layout;
        } catch (error) {
            if (Date.now() > deadline)
                throw error;
        }
        await page.evaluate(function () {
            return new Promise(function (resolve) { requestAnimationFrame(resolve); });
        });
    }
}

function overlaps(a, b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

function checkPicture(layout, mode) {
    const ratio = layout.ratio, picture = layout.picture, stage = layout.stage;
    const frame = expectedFrame(layout);
    assert.ok(Math.abs(picture.width * ratio - frame.width) <= 1 &&
              Math.abs(picture.height * ratio - frame.height) <= 1,
              mode + ': the picture is ' + picture.width + 'x' + picture.height + ' CSS pixels in a stage of ' +
              stage.width + 'x' + stage.height + ', not the largest 4:3 frame ' + frame.width + 'x' +
              frame.height + ' device pixels');
    // Within a device pixel and a half: the frame is in whole device pixels of the stage.
    assert.ok(Math.abs(picture.left + picture.right - stage.left - stage.right) * ratio <= 3 &&
              Math.abs(picture.top + picture.bottom - stage.top - stage.bottom) * ratio <= 3,
              mode + ': the picture is centred on the stage');
    // Sharp scaling: the smallest whole multiple of the screen at or above the frame.
    assert.deepEqual(layout.enlarged, {
        width: Math.ceil(frame.width / layout.screen.width) * layout.screen.width,
        height: Math.ceil(frame.height / layout.screen.height) * layout.screen.height,
    }, mode + ': the screen enlarged by whole numbers before the smooth step');
}

function checkButtons(layout, kind) {
    const {viewport, picture, buttons} = layout;
    assert.ok(layout.scroll.width <= viewport.width && layout.scroll.height <= viewport.height &&
              layout.scroll.x == 0 && layout.scroll.y == 0, 'nothing scrolls: ' + JSON.stringify(layout.scroll));
    for (const {id, box, lines} of buttons) {
        assert.ok(box.left >= 0 && box.top >= 0 && box.right <= viewport.width && box.bottom <= viewport.height,
                  id + ' is wholly on the screen: ' + JSON.stringify(box));
        assert.equal(lines, 1, id + "'s label is on one line");
        assert.ok(!overlaps(box, picture), id + ' is off the picture');
        if (kind.viewport.hasTouch)
            assert.ok(box.width >= 44 && box.height >= 44, id + ' is large enough for a finger: ' + JSON.stringify(box));
    }
    const touchKeys = buttons.filter(function (button) { return button.touchKey; });
    const tools = buttons.filter(function (button) { return button.tool; });
    assert.equal(tools.length, 4, 'the four tools are shown');
    assert.equal(touchKeys.length, kind.viewport.hasTouch ? 3 : 0, 'Esc, Pause and Enter only on a touch screen');
    if (kind.upright) {
        for (const row of [touchKeys, tools]) {
            assert.equal(new Set(row.map(function (button) { return Math.round(button.box.top); })).size, 1,
                         row.map(function (button) { return button.id; }).join(', ') + ' are on one line');
        }
    }
    if (kind.side) {
        for (const {id, box} of buttons) {
            assert.ok(box.right <= picture.left || box.left >= picture.right, id + ' is beside the picture');
        }
    }
}

test('the picture fills its space at 4:3 and sharp, in both modes, with every button on screen', async function (t) {
    for (const kind of layouts) {
        await t.test(kind.name, async function () {
            const {page, errors} = await openPage('page', {viewport: kind.viewport});
            const title = await layoutOf(page);
            assert.deepEqual(title.screen, {width: 320, height: 200});
            assert.equal(title.controls, kind.viewport.hasTouch ? hints.touch : hints.keyboard);
            checkPicture(title, 'the title');
            checkButtons(title, kind);
            if (kind.upright)
                assert.ok(title.picture.width >= 0.95 * title.viewport.width, 'the picture spans the width');
            if (kind.side)
                assert.ok(title.picture.height >= 0.9 * title.viewport.height, 'the picture spans the height');
            assert.equal((await unsharpPixels(page)).differing, 0, 'the screen is enlarged by nearest neighbour');

            await startWithKey(page);
            await page.keyboard.press('KeyX');
            await waitForText(page, 'Press <Enter>');
            await page.waitForFunction(function () {
                const picture = document.getElementById('picture');
                return Module.shownCount >= 2 && picture.width % 640 == 0 && picture.height % 480 == 0;
            });
            const briefing = await layoutOf(page);
            assert.deepEqual(briefing.screen, {width: 640, height: 480});
            checkPicture(briefing, 'the briefing');
            // The briefing's text under the picture or beside it takes some of the stage; upright
            // the picture still spans the width.
            if (kind.upright)
                assert.equal(briefing.picture.width, title.picture.width, 'the briefing spans the width as the title');
            checkButtons(briefing, kind);
            assert.equal((await unsharpPixels(page)).differing, 0, 'the screen is enlarged by nearest neighbour');
            assert.deepEqual(errors, [], 'no console error');
            await page.close();
        });
    }
});

test('fullscreen on a phone: the picture as large as the screen allows, Sound and the way out in reach', async function (t) {
    for (const kind of layouts.filter(function (kind) { return kind.viewport.hasTouch; })) {
        await t.test(kind.name, async function () {
            const {page, errors} = await openPage('page', {viewport: kind.viewport});
            await page.tap('#stage');
            await page.waitForSelector('#start', {hidden: true});
            await page.tap('#fullscreen-button');
            await page.waitForFunction('document.fullscreenElement !== null');
            await page.waitForFunction(function () {
                return getComputedStyle(document.getElementById('screenshot-button')).display == 'none';
            });
            const full = await fittedLayoutOf(page, 'fullscreen');
            const shown = full.buttons.map(function (button) { return button.id; });
            for (const id of ['mute-button', 'fullscreen-button'])
                assert.ok(shown.includes(id), id + ' is shown in fullscreen: ' + shown.join(', '));
            for (const {id, box} of full.buttons) {
                assert.ok(box.left >= 0 && box.top >= 0 && box.right <= full.viewport.width &&
                          box.bottom <= full.viewport.height, id + ' is wholly on the screen: ' + JSON.stringify(box));
                assert.ok(!overlaps(box, full.picture), id + ' is off the picture');
                assert.ok(box.width >= 44 && box.height >= 44, id + ' is large enough for a finger');
            }
            if (kind.upright)
                assert.ok(full.picture.width >= 0.95 * full.viewport.width, 'the picture spans the width');
            if (kind.side)
                assert.ok(full.picture.height >= 0.9 * full.viewport.height, 'the picture spans the height');
            await page.tap('#fullscreen-button');
            await page.waitForFunction('document.fullscreenElement === null');
            assert.deepEqual(errors, [], 'no console error');
            await page.close();
        });
    }
});

const refits = [
    {name: 'a phone turned on its side', from: layouts[0], to: layouts[2],
     change: function (page) { return page.setViewport(layouts[2].viewport); }},
    {name: 'lines under the picture', from: layouts[4], to: layouts[4],
     change: function (page) {
         return page.evaluate(function () {
             for (let line = 1; line <= 6; ++line)
                 Module.print('skyward: line ' + line);
         });
     }},
];

test('the page fits the picture again when its space changes', async function (t) {
    for (const refit of refits) {
        await t.test(refit.name, async function () {
            const {page, errors} = await openPage('page', {viewport: refit.from.viewport});
            const before = (await layoutOf(page)).picture;
            await refit.change(page);
            await page.waitForFunction(function (height) {
                return document.getElementById('picture').getBoundingClientRect().height != height;
            }, {}, before.height);
            const after = await layoutOf(page);
            checkPicture(after, refit.name);
            checkButtons(after, refit.to);
            assert.deepEqual(errors, [], 'no console error');
            await page.close();
        });
    }
});

// -- Starting: the layer over the title, and keys on buttons.

// -- The text screens as the page's own text.

// The screen's text as the page shows it, where, and at what size; the picture's box.
function shownScreenText(page) {
    return page.evaluate(function () {
        const text = document.getElementById('screen-text');
        const lines = document.getElementById('screen-lines');
        const box = function (element) {
            const {left, top, right, bottom} = element.getBoundingClientRect();
            return {left, top, right, bottom};
        };
        return {
            text: text.hidden ? '' : lines.textContent,
            fontSize: parseFloat(getComputedStyle(lines).fontSize),
            live: lines.getAttribute('aria-live'),
            whole: text.scrollHeight <= text.clientHeight + 1,
            box: box(text),
            picture: box(document.getElementById('picture')),
            screen: {width: innerWidth, height: innerHeight},
        };
    });
}

// The running machine's screen text as the page puts it: each line trimmed, blank lines left out.
function screenLines(page) {
    return page.evaluate(function () {
        return Module.screenText().split('\n').map(function (line) { return line.trim(); }).filter(Boolean).join('\n');
    });
}

async function checkScreenText(page, wanted) {
    await page.waitForFunction(function (wanted) {
        const text = document.getElementById('screen-text');
        return !text.hidden && document.getElementById('screen-lines').textContent.includes(wanted);
    }, {}, wanted);
    const shown = await shownScreenText(page);
    assert.equal(shown.text, await screenLines(page));
    assert.ok(shown.fontSize >= 14, shown.fontSize + ' px');
    assert.equal(shown.live, 'polite', 'told to screen readers');
    assert.ok(shown.whole, 'every line in sight, none scrolled away');
    assert.ok(shown.box.left >= 0 && shown.box.top >= 0 && shown.box.right <= shown.screen.width + 0.5 &&
              shown.box.bottom <= shown.screen.height + 0.5, 'on the screen: ' + JSON.stringify(shown));
    assert.ok(!overlaps(shown.box, shown.picture), 'beside or below the picture: ' + JSON.stringify(shown));
}

test("the briefing's and the game over's text is the page's too, readable, off the picture; none in play", async function (t) {
    for (const kind of layouts) {
        await t.test(kind.name, async function () {
            const {page, errors} = await openPage('page', {viewport: kind.viewport});
            assert.equal((await shownScreenText(page)).text, '', 'none on the title');
            await startWithKey(page);
            await page.keyboard.press('KeyX');
            await checkScreenText(page, 'Press <Enter>');
            await page.keyboard.press('Enter');
            await waitForPlay(page);
            await page.waitForSelector('#screen-text', {hidden: true});
            await page.keyboard.press('Escape');
            await checkScreenText(page, 'GAME OVER - LVL 1');
            assert.deepEqual(errors, [], 'no console error');
            await page.close();
        });
    }
});

const starts = [
    {name: 'a key', viewport: layouts[4].viewport, start: function (page) { return page.keyboard.press('KeyX'); }},
    {name: 'a click on the picture', viewport: layouts[4].viewport,
     start: function (page) { return page.click('#stage'); }},
    {name: 'a tap on the picture', viewport: layouts[0].viewport,
     start: function (page) { return page.tap('#stage'); }},
    {name: 'a tap on the Enter button', viewport: layouts[0].viewport,
     start: function (page) { return page.tap('#enter-button'); }},
];

test('the first key or tap takes the start layer away, starts the sound, and goes no further', async function (t) {
    for (const start of starts) {
        await t.test(start.name, async function () {
            const {page, errors} = await openPage('page', {viewport: start.viewport});
            assert.equal(await page.$eval('#start', function (layer) { return layer.innerText.trim(); }),
                         'Tap or press a key to start');
            assert.equal(await page.evaluate('Module.skywardAudio.context'), null, 'no sound before it');
            await watchWhatReachesGame(page);
            await start.start(page);
            await page.waitForSelector('#start', {hidden: true});
            assert.ok(await page.evaluate('Module.skywardAudio.context !== null'), 'the sound has started');
            // The next key is the game's: it takes the title.
            await page.keyboard.press('KeyX');
            await waitForText(page, 'Press <Enter>');
            assert.deepEqual(await whatReachedGame(page), ['keydown KeyX', 'keyup KeyX']);
            assert.deepEqual(errors, [], 'no console error');
            await page.close();
        });
    }
});

test('a key as the title first shows, before the page is ready, takes the start layer away and goes no further', async function () {
    const {page, errors} = await openPage('page', {viewport: layouts[4].viewport, until: startReady, before: function (page) {
        // Pressed at the change to "shown", which comes a task before "ready".
        return page.evaluateOnNewDocument(function () {
            document.addEventListener('DOMContentLoaded', function () {
                const text = document.getElementById('start-text');
                new MutationObserver(function () {
                    if (text.dataset.state != 'shown' || window.keyAtTitle)
                        return;
                    window.keyAtTitle = true;
                    for (const type of ['keydown', 'keyup'])
                        window.dispatchEvent(new KeyboardEvent(type, {code: 'KeyX', key: 'x', keyCode: 88}));
                }).observe(text, {attributes: true, attributeFilter: ['data-state']});
            });
        });
    }});
    assert.ok(await page.evaluate('window.keyAtTitle'), 'the key came as the title showed');
    assert.equal(await page.$eval('#start', function (layer) { return layer.hidden; }), true, 'the layer is gone');
    await nextFrames(page);
    assert.doesNotMatch(await page.evaluate('Module.screenText()'), /Press <Enter>/, 'the title is still shown');
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
});

test('Tab reaches every button with a visible focus; Enter and Space there stay off the game', async function () {
    const {page, errors} = await openPage('page', {viewport: layouts[4].viewport});
    await startWithKey(page);
    await page.keyboard.press('KeyX');
    await waitForText(page, 'Press <Enter>');
    await watchWhatReachesGame(page);

    const reached = [];
    for (let step = 0; step < 8; ++step) {
        await page.keyboard.press('Tab');
        const focus = await page.evaluate(function () {
            const button = document.activeElement;
            const style = getComputedStyle(button);
            return {id: button.id, visible: button.matches(':focus-visible') && style.outlineStyle != 'none' &&
                                            parseFloat(style.outlineWidth) >= 2};
        });
        if (focus.id) {
            reached.push(focus.id);
            assert.ok(focus.visible, focus.id + ' shows that it has the focus');
        }
    }
    for (const id of ['mute-button', 'screenshot-button', 'recording-button', 'fullscreen-button'])
        assert.ok(reached.includes(id), id + ' is reached with Tab: ' + reached.join(', '));

    await page.focus('#mute-button');
    const pressed = function () {
        return page.$eval('#mute-button', function (button) { return button.getAttribute('aria-pressed'); });
    };
    const before = await pressed();
    await page.keyboard.press('Enter');
    assert.notEqual(await pressed(), before, 'Enter presses the focused button');
    await page.keyboard.press('Space');
    assert.equal(await pressed(), before, 'Space presses the focused button');
    assert.deepEqual(await whatReachedGame(page), [], 'neither Tab, Enter nor Space reached the game');
    assert.match(await page.evaluate('Module.screenText()'), /Press <Enter>/, 'the briefing is still shown');

    // A click on the picture gives the keys back to the game, and its Enter passes the briefing.
    await page.click('#picture');
    assert.equal(await page.evaluate('document.activeElement.id'), '');
    await page.keyboard.press('Enter');
    await waitForPlay(page);
    assert.deepEqual(await whatReachedGame(page),
                     ['mousedown picture', 'mouseup picture', 'keydown Enter', 'keyup Enter']);
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
});

const playAgainKeys = ['Enter', 'Space'];

test('Enter or Space presses Play again; Enter held from the last screen does not', async function () {
    const {page, errors} = await openPage('page', {viewport: layouts[4].viewport});
    await startWithKey(page);
    for (const key of playAgainKeys) {
        await page.keyboard.press('KeyX');
        await waitForText(page, 'Press <Enter>');
        await page.keyboard.press('Enter');
        await waitForPlay(page);
        await page.keyboard.press('Escape');
        await waitForText(page, 'GAME OVER');
        await page.keyboard.down('Enter');
        await page.waitForSelector('#play-again', {visible: true});
        await page.keyboard.down('Enter');
        await nextFrames(page);
        await page.keyboard.up('Enter');
        assert.equal(await page.$eval('#ending', function (ending) { return ending.hidden; }), false,
                     'the offer stays while Enter is held');
        await page.keyboard.press(key);
        await page.waitForSelector('#ending', {hidden: true});
        assert.equal(await page.evaluate('Module.endStatus'), undefined, key + ' began a new game');
    }
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
});

test('the Pause button pauses, the page says so, and a tap goes on', async function () {
    const {page, errors} = await openPage('page', {viewport: layouts[0].viewport});
    await page.tap('#stage');
    await page.waitForSelector('#start', {hidden: true});
    await page.tap('#pause-button');
    await page.waitForSelector('#paused', {visible: true});
    assert.equal(await textOf(page, '#paused'),
                 'Paused: press a key or tap to go on');
    assert.equal(await page.evaluate('Module.paused'), true);
    assert.equal(await textOf(page, '#pause-button'), 'Go on');
    await page.tap('#picture');
    await page.waitForSelector('#paused', {hidden: true});
    assert.equal(await textOf(page, '#pause-button'), 'Pause');
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
});

// -- Loading on a slow line.

test('at 400 kbit/s and 150 ms the bar counts the bytes, each file comes once, the title follows', async function () {
    sites.slow = {folder: pagePath, gzip: true};
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await slowDown(page);
    page.setDefaultTimeout(patience);
    const session = await page.createCDPSession();
    await session.send('Network.enable');
    await session.send('Network.emulateNetworkConditions', {
        offline: false, latency: 150, downloadThroughput: 400000 / 8, uploadThroughput: 400000 / 8,
    });
    // Each new value of the bar, from its first frame on.
    await page.evaluateOnNewDocument(function () {
        window.barValues = [];
        const sample = function () {
            const bar = document.getElementById('loading-bar');
            if (bar && barValues[barValues.length - 1] !== bar.value)
                barValues.push(bar.value);
            if (!(window.Module && Module.shownCount))
                requestAnimationFrame(sample);
        };
        requestAnimationFrame(sample);
    });
    await page.goto(origin + '/slow/?mute');
    await page.waitForFunction('Module.shownCount >= 1', {timeout: patience});
    const loaded = await page.evaluate(function () {
        const fetches = {};
        for (const entry of performance.getEntriesByType('resource')) {
            const name = entry.name.split('/').pop();
            fetches[name] = (fetches[name] || 0) + 1;
        }
        return {titleMs: Module.firstPresentAt, values: barValues,
                last: document.getElementById('loading-bar').value,
                barShown: !document.getElementById('loading-bar').hidden, fetches};
    });
    console.log('# the title at ' + loaded.titleMs.toFixed(0) + ' ms after navigation at 400 kbit/s and 150 ms');
    const between = loaded.values.filter(function (value) { return value > 0 && value < 1; });
    assert.ok(between.length >= 3, 'the bar moved on the way: ' + loaded.values.join(' '));
    const rising = loaded.values.slice().sort(function (a, b) { return a - b; });
    assert.deepEqual(loaded.values, rising, 'the bar never goes back');
    assert.equal(loaded.last, 1, 'every byte of the code and data is counted');
    assert.equal(loaded.barShown, false, 'the bar goes with the title');
    for (const name of ['skyward.wasm', 'skyward.js', ...dataNames])
        assert.equal(loaded.fetches[name], 1, name + ' is fetched once by the page, its preload taken');
    await context.close();
});

// -- Files that do not come: the player's words and a Reload button, nothing of the toolchain.

const htmlPage = '<!DOCTYPE html><html><body>Not here</body></html>';
const loadings = [
    {name: 'no skyward.wasm', change: function (folder) { fs.rmSync(path.join(folder, 'skyward.wasm')); },
     says: 'Could not load the game: skyward.wasm did not arrive. Check the connection and reload.'},
    {name: 'no skyward.js', change: function (folder) { fs.rmSync(path.join(folder, 'skyward.js')); },
     says: 'Could not load the game: skyward.js did not arrive. Check the connection and reload.'},
    {name: 'a web page as skyward.wasm', types: {'.wasm': 'text/html'},
     change: function (folder) { fs.writeFileSync(path.join(folder, 'skyward.wasm'), htmlPage); },
     says: "Could not load the game: what came as skyward.wasm is not the game's code. " +
           "Reload, or tell the site's keeper."},
    {name: 'no title.gif', change: function (folder) { fs.rmSync(path.join(folder, 'title.gif')); },
     says: 'Could not load the picture title.gif: it did not arrive. Check the connection and reload.'},
    {name: 'no Ship.put', change: function (folder) { fs.rmSync(path.join(folder, 'Ship.put')); },
     says: 'Could not load the sprite file Ship.put: it did not arrive. Check the connection and reload.'},
    {name: 'no ShipRA.put', change: function (folder) { fs.rmSync(path.join(folder, 'ShipRA.put')); },
     says: 'Could not load the sprite file ShipRA.put: it did not arrive. Check the connection and reload.'},
];

// Two display refreshes of the page: what a key sets going has begun by then.
function twoRefreshes(page) {
    return page.evaluate(function () {
        return new Promise(function (resolve) {
            requestAnimationFrame(function () { requestAnimationFrame(resolve); });
        });
    });
}

test("a file that does not come is named in the player's words, with a Reload button", async function (t) {
    for (const loading of loadings) {
        await t.test(loading.name, async function () {
            const name = 'page-' + loading.name.replace(/\W+/g, '-');
            variantPage(name, loading.change, {types: loading.types});
            const {page} = await openPage(name, {until: '!document.getElementById("trouble").hidden'});
            assert.equal(await textOf(page, '#trouble-text'), loading.says);
            // No start is offered, and a key starts nothing.
            assert.ok(await page.$eval('#start', function (layer) { return layer.hidden; }), 'no start offered');
            await page.keyboard.press('KeyX');
            await page.tap('#trouble-text').catch(function () {});
            await twoRefreshes(page);
            assert.ok(!(await page.evaluate('Module.shownCount')), 'no picture shown');
            assert.equal(await textOf(page, '#message'), '', 'nothing from the game');
            const covered = await page.evaluate(function () {
                const bar = document.getElementById('trouble').getBoundingClientRect();
                return Array.from(document.querySelectorAll('button')).filter(function (button) {
                    const box = button.getBoundingClientRect();
                    return button.getClientRects().length > 0 && !document.getElementById('trouble').contains(button) &&
                           box.left < bar.right && bar.left < box.right && box.top < bar.bottom && bar.top < box.bottom;
                }).map(function (button) { return button.id; });
            });
            assert.deepEqual(covered, [], 'the bar covers no button');
            const text = await page.evaluate('document.body.innerText');
            assert.doesNotMatch(text, /Aborted|RuntimeError|streaming|instantiat|falling back|failed/i,
                                'nothing of the toolchain on the page');
            await Promise.all([page.waitForNavigation(), page.click('#reload-button')]);
            await page.waitForSelector('#trouble', {visible: true});
            await page.close();
        });
    }
});

test('skyward.wasm served as another type still plays, with nothing to say', async function () {
    variantPage('page-wasm-as-bytes', function () {}, {types: {'.wasm': 'application/octet-stream'}});
    const {page, errors} = await openPage('page-wasm-as-bytes');
    assert.ok(await page.evaluate('Module.shownCount >= 1'), 'the title is shown');
    assert.equal(await page.$eval('#trouble', function (trouble) { return trouble.hidden; }), true);
    assert.equal(await textOf(page, '#message'), '');
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
});

test("the program's lines show under the picture, the toolchain's go to the console", async function (t) {
    const {page} = await openPage('page');
    const lines = [
        {line: 'skyward: Bad file mode in module ShipLA (PUT line 3)', shown: true},
        {line: 'Aborted(RuntimeError: unreachable)', shown: false},
        {line: 'wasm streaming compile failed: TypeError: Incorrect response MIME type', shown: false},
    ];
    for (const {line, shown} of lines) {
        await t.test(line, async function () {
            const logged = new Promise(function (resolve) {
                page.on('console', function (message) {
                    if (message.text() == line)
                        resolve();
                });
            });
            await page.evaluate(function (line) {
                document.getElementById('message').textContent = '';
                Module.printErr(line);
            }, line);
            assert.equal(await textOf(page, '#message'), shown ? line : '');
            if (!shown)
                await logged;
        });
    }
    await page.close();
});

// -- Play again by a pad, and the word on sound for a player with a pad alone.

// Two of the page's animation frames, in which it reads the pads.
function nextFrames(page) {
    return page.evaluate(function () {
        return new Promise(function (resolve) {
            requestAnimationFrame(function () { requestAnimationFrame(resolve); });
        });
    });
}

// Holds `button` until `done` has happened, then lets it go.
async function pressPad(page, button, done) {
    await page.evaluate(function (button) { window.setPad(button, true); }, button);
    await done();
    await page.evaluate(function (button) { window.setPad(button, false); }, button);
}

const playAgainButtons = [{name: 'Start', button: 9}, {name: 'A', button: 0}];

test('a pad plays and its Start or A presses Play again; with a pad alone, how to get sound', async function () {
    const {page, errors} = await openPage('page', {viewport: layouts[4].viewport, before: fakePad,
                                                   until: startReady});
    await page.evaluate('window.connectPad()');
    await page.waitForSelector('#start', {hidden: true});
    assert.equal(await textOf(page, '#controls'),
                 hints.pad + ' · ' + soundHint);

    for (const {name, button} of playAgainButtons) {
        await pressPad(page, 0, function () { return waitForText(page, 'Press <Enter>'); });
        await pressPad(page, 9, function () { return waitForPlay(page); });
        await pressPad(page, 8, function () { return waitForText(page, 'GAME OVER'); });
        // Start, held from the end of the game into the offer, does not take it.
        await pressPad(page, 9, function () { return page.waitForSelector('#play-again', {visible: true}); });
        await nextFrames(page);
        assert.equal(await page.$eval('#ending', function (ending) { return ending.hidden; }), false,
                     'the offer stays while Start is let go');
        await pressPad(page, button, function () { return page.waitForSelector('#ending', {hidden: true}); });
        assert.equal(await page.evaluate('Module.endStatus'), undefined, name + ' began a new game');
    }

    // A click on the page starts the sound; the pad stays the device at hand.
    await page.click('#controls');
    assert.equal(await textOf(page, '#controls'), hints.pad);
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
});
