// screen_text.js -- the program's text screens (the briefing, the game over) as the page's own
// text as well, large enough to read on a phone and told to screen readers
import {Module, on} from './bridge.js';
import {byId} from './elements.js';
import {programCanvas} from './picture.js';

const screenText = byId('screen-text');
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
    if (text == screenText.textContent)
        return;
    screenText.textContent = text;
    screenText.hidden = text == '';
    document.body.classList.toggle('text-screen', text != '');
}

on('shownCount', showScreenText);
