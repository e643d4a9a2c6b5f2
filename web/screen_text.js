// screen_text.js -- the program's text screens (the briefing, the game over) as the page's own
// text as well, large enough to read on a phone and told to screen readers
import {Module, on} from './bridge.js';
import {byId} from './elements.js';
import {pressGameKey} from './input.js';
import {programCanvas} from './picture.js';

const screenText = byId('screen-text');
const screenLines = byId('screen-lines');
// The 320x200 mode is the title and play; the program's other modes are its text screens.
const pictureWidth = 320;

function textOnScreen() {
    if (programCanvas.width == pictureWidth || !Module.runningMachine)
        return '';
    Module._skywardScreenText(Module.runningMachine);
    return Module.answer.split('\n').map(function (line) { return line.trim(); }).filter(Boolean).join('\n');
}

function showScreenText() {
    const text = textOnScreen();
    if (text == screenLines.textContent)
        return;
    screenLines.textContent = text;
    screenText.hidden = text == '';
}

on('shownCount', showScreenText);
// Every text screen waits for Enter, the game over's too, which does not say so.
byId('go-on-button').addEventListener('click', function () { pressGameKey('Enter'); });
