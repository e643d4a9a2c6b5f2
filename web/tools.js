// tools.js -- the page's buttons around the game: Pause (which the program's input takes, as the
// Pause key), and Recording, which downloads the game so far
import {Module, on} from './bridge.js';
import {nextNumberedName} from './storage.js';
import {byId} from './elements.js';

const pausedLayer = byId('paused');
const pagePauseButton = byId('pause-button');
const recordingButton = byId('recording-button');
const recordingNumberKey = 'skyward.recording';
// Where the game being played, or the one just played, is being recorded.
let recordingPath = null;

on('showPaused', function (paused) {
    pausedLayer.hidden = !paused;
    pagePauseButton.textContent = paused ? 'Go on' : 'Pause';
});

on('recordingStarted', function (path) {
    recordingPath = path;
    recordingButton.disabled = false;
});

// What the game has written so far: all of it once the game has ended. Numbered on from the
// last download, as the screenshots are, so that none overwrites another.
recordingButton.addEventListener('click', function () {
    const bytes = Module.skywardFiles.read(recordingPath);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    link.download = nextNumberedName(recordingNumberKey, '.rec');
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 1000);
});
