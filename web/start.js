// start.js -- the page's start: the program's Module, its loading, the title and the page ready
import {Module, givePageValues, on} from './bridge.js';
import {hideLoadingBar, instantiateWasm, loadDataFiles} from './loading.js';
import {showError, show, showTrouble} from './messages.js';
import {programCanvas, showFrame} from './picture.js';
import {listenToPads, padInUse, showControls} from './input.js';
import {startsMuted} from './sound.js';
import './tools.js';
import './board_panel.js';
import './submit_form.js';
import './watch_bar.js';
import './watching.js';
import './screen_text.js';
import {startLayer, startText} from './elements.js';


// The page as an app (install.js), once the game has what it needs to start.
function loadInstaller() {
    const script = document.createElement('script');
    script.src = 'install.js';
    document.head.appendChild(script);
}

function becomeReady() {
    loadInstaller();
    listenToPads();
    startText.dataset.state = 'ready';
    startText.textContent = 'Tap or press a key to start';
    hideLoadingBar();
    // A pad in use already plays on without it.
    startLayer.hidden = startLayer.hidden || padInUse();
}

// The program counts each frame it puts on #screen; the first one is the title. The page
// is ready in a task of its own after it: the browser's first listener to the pads starts
// its gamepad service, which can hold the page for tens of milliseconds.
on('shownCount', function (count) {
    if (count == 0)
        return;
    showFrame();
    if (startText.dataset.state != 'loading')
        return;
    startText.dataset.state = 'shown';
    setTimeout(becomeReady);
});

showControls();
givePageValues({
    canvas: programCanvas,
    muted: startsMuted,
    preRun: [loadDataFiles],
    print: show,
    printErr: showError,
    instantiateWasm: instantiateWasm,
    onAbort: function () {
        showTrouble('The game stopped on an error. Reload to play again.');
    },
    // For tests and benchmarks: the screen's text and the last frame's trace, as the
    // headless host's text dump and --trace give them.
    screenText: function () {
        Module._skywardScreenText(Module.runningMachine || 0);
        return Module.answer;
    },
    traceRow: function () {
        Module._skywardTraceRow(Module.runningGame || 0);
        return Module.answer;
    },
});
