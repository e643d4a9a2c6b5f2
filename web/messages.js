// messages.js -- what the page tells the player: the program's lines, troubles, the arcade's news
import {byId, startLayer} from './elements.js';

const trouble = byId('trouble');
const troubleText = byId('trouble-text');
const message = byId('message');
const arcadeStatus = byId('arcade-status');
const troubles = new Set();

// What the program writes to its output shows under the picture.
export function show(line) {
    message.textContent += (message.textContent ? '\n' : '') + line;
}

export function clearShown() {
    message.textContent = '';
}

// The program's own lines to its error output begin with its name; the rest is the
// toolchain's, for the console.
export function showError(line) {
    if (line.startsWith('skyward: '))
        show(line);
    else
        console.error(line);
}

export function showTrouble(line) {
    troubles.add(line);
    troubleText.textContent = Array.from(troubles).join('\n');
    trouble.hidden = false;
}

export function cannotStart(line) {
    startLayer.hidden = true;
    showTrouble(line);
}

export function cannotLoadGame(name) {
    cannotStart('Could not load the game: ' + name + ' did not arrive. ' +
                'Check the connection and reload.');
}

// The arcade's news in the footer: a text, or an element with a link in it.
export function tell(news) {
    arcadeStatus.replaceChildren(news);
}

byId('reload-button').addEventListener('click', function () { location.reload(); });
