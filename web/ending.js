// ending.js -- the program's end: Play again by Enter, Space, a click, or a pad's A or Start
import {Module, on} from './bridge.js';
import {clearShown} from './messages.js';
import {ending, playAgain, startLayer} from './elements.js';
import {pressGameKey} from './input.js';
import {programCanvas} from './picture.js';

const padGoOnButtons = [0, 9];  // A and Start of a standard pad
// The title's mode: the new game's title is on the picture once a frame of it is.
const titleWidth = 320;
// Play again leaves the new game's title with its own press, as a key there would: one press
// from the last screen to the next briefing.
let titleToTake = false;

on('shownCount', function () {
    if (!titleToTake || !Module.runningMachine || programCanvas.width != titleWidth)
        return;
    titleToTake = false;
    // Out of the program's present, as a key of the player's would come.
    setTimeout(function () { pressGameKey('Space'); });
});

function padGoOnPresses() {
    const presses = [];
    for (const pad of navigator.getGamepads ? navigator.getGamepads() : []) {
        for (const button of padGoOnButtons) {
            if (pad && pad.buttons[button] && pad.buttons[button].pressed)
                presses.push(pad.index + ':' + button);
        }
    }
    return presses;
}

// A button already held when the end came counts once it is let go and pressed again.
function watchPadsForPlayAgain() {
    let held = padGoOnPresses();
    const poll = function () {
        if (ending.hidden)
            return;
        const now = padGoOnPresses();
        if (now.some(function (press) { return !held.includes(press); })) {
            playAgain.click();
            return;
        }
        held = now;
        requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);
}

// The program has ended with `status`: offer a new game, and start it on request.
export function offerPlayAgain(status, playAgainNow) {
    Module.endStatus = status;
    startLayer.hidden = true;
    ending.hidden = false;
    playAgain.focus();
    playAgain.onclick = function () {
        ending.hidden = true;
        clearShown();
        Module.endStatus = undefined;
        titleToTake = true;
        playAgainNow();
    };
    watchPadsForPlayAgain();
}

// The end is left for a game or a replay.
export function leaveEnd() {
    ending.hidden = true;
    Module.endStatus = undefined;
}

export function endShown() {
    return !ending.hidden;
}
