// input.js -- the page's part of the input: the hint for the device at hand, the start layer
// over the title, and the keys and presses that are the page's rather than the game's
import {Module} from './bridge.js';
import {wakeSound, soundHasStarted} from './sound.js';
import {byId, ending, playAgain, startLayer, startText} from './elements.js';

const controls = byId('controls');
// The buttons that are the game's keys: a press there is the game's, as one on #picture.
const gameKeys = [byId('enter-button'), byId('escape-button')];
const hints = {
    keyboard: 'Space steers, Enter goes on, Escape ends',
    touch: 'Tap the picture to steer; Enter goes on, Esc ends',
    pad: 'A steers, Start goes on, Back ends',
};
let device = matchMedia('(pointer: coarse)').matches ? 'touch' : 'keyboard';
// Keys whose press the page kept from the game: their release is kept too.
const keptKeys = new Set();
// A tap or click that started the game, kept from it until it ends.
let pressKept = false;

export function showControls() {
    const soundHint = device == 'pad' && !soundHasStarted() ? ' · Tap or press a key for sound' : '';
    controls.textContent = hints[device] + soundHint;
}

function useDevice(used) {
    if (device != used) {
        device = used;
        showControls();
    }
}

function wake() {
    if (wakeSound())
        showControls();
}

// The start layer over the title: from the title's first frame on, not only once the page
// is ready a task later, or a key in between would reach the game under the layer.
function startShown() {
    return !startLayer.hidden && startText.dataset.state != 'loading';
}

export function isGoOnKey(event) {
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
    if (pageIsPressing)
        return;
    useDevice('keyboard');
    wake();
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
    wake();
    const button = event.target instanceof Element && event.target.closest('button');
    if (!button && document.activeElement instanceof HTMLButtonElement)
        document.activeElement.blur();
    if (button && event.type == 'mousedown')
        event.preventDefault();
    // The arcade's panels take their own presses: a tap there starts nothing.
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

const gameKeyOf = {
    Enter: {key: 'Enter', keyCode: 13},
    Space: {key: ' ', keyCode: 32},
};

// The page's own press of a key for the game, which tells nothing of the device at hand.
let pageIsPressing = false;

// A press and release of the key `code` ('Enter' or 'Space'), to the game as a key's.
export function pressGameKey(code) {
    pageIsPressing = true;
    for (const type of ['keydown', 'keyup'])
        window.dispatchEvent(new KeyboardEvent(type, Object.assign({code: code}, gameKeyOf[code])));
    pageIsPressing = false;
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
export function listenToPads() {
    window.addEventListener('gamepadconnected', function () {
        useDevice('pad');
        if (startShown()) {
            startLayer.hidden = true;
            Module.startTookPadPress = true;
        }
    });
    Module._skywardListenToPads();
}

// Whether a pad in use plays on without the start layer.
export function padInUse() {
    return device == 'pad';
}
