// watching.js -- what there is to watch: a recording file opened or dropped on the page, and the
// board's game that a share link names
import {boardApi, boardEntry, boardRecording} from './board_client.js';
import {tell} from './messages.js';
import {watch, watchFirst} from './runs.js';
import {entryTitle} from './text.js';

const dropHint = document.getElementById('drop-hint');

// A file's bytes, as the program's recording to watch.
function watchFile(file) {
    watch(file.arrayBuffer().then(function (buffer) { return new Uint8Array(buffer); }), file.name);
}

for (const picker of document.querySelectorAll('.recording-file')) {
    picker.addEventListener('change', function () {
        if (picker.files.length)
            watchFile(picker.files[0]);
        picker.value = '';
    });
}

function carriesFiles(event) {
    return event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
}

window.addEventListener('dragover', function (event) {
    if (!carriesFiles(event))
        return;
    event.preventDefault();
    dropHint.hidden = false;
});
window.addEventListener('dragleave', function (event) {
    if (!event.relatedTarget)
        dropHint.hidden = true;
});
window.addEventListener('drop', function (event) {
    dropHint.hidden = true;
    if (!carriesFiles(event))
        return;
    event.preventDefault();
    if (event.dataTransfer.files.length)
        watchFile(event.dataTransfer.files[0]);
});

function watchShared(id) {
    if (!boardApi()) {
        tell('There is no score board here to fetch game ' + id + ' from.');
        return;
    }
    const request = {bytes: boardRecording(id), title: 'Game ' + id, id: id, seekTo: -1, again: false};
    watchFirst(request, boardEntry(id).then(function (entry) {
        if (!entry)
            throw new Error('no entry');
        return entryTitle(entry);
    }));
}

const shared = new URLSearchParams(location.search).get('watch');
if (shared !== null && /^\d{1,18}$/.test(shared))
    watchShared(shared);
