// loading.js -- the game's code and data files, fetched at once and counted into the loading bar
import {Module} from './bridge.js';
import {cannotLoadGame, cannotStart} from './messages.js';

const loadingBar = document.getElementById('loading-bar');
const preloads = document.querySelectorAll('link[rel=preload][data-bytes]');
const expectedBytes = Array.from(preloads).reduce(function (sum, link) {
    return sum + Number(link.dataset.bytes);
}, 0);
let receivedBytes = 0;

function received(count) {
    receivedBytes += count;
    loadingBar.value = Math.min(1, receivedBytes / expectedBytes);
}

// A promise that never settles: what waits on it never starts.
function never() {
    return new Promise(function () {});
}

// `name` fetched, its body counted as it comes, as a response of `type`; rejects when the
// server does not have it.
function fetchCounted(name, type) {
    return fetch(name).then(function (response) {
        if (!response.ok)
            throw new Error(name + ': ' + response.status + ' ' + response.statusText);
        const reader = response.body.getReader();
        const body = new ReadableStream({
            pull: function (controller) {
                return reader.read().then(function (chunk) {
                    if (chunk.done) {
                        controller.close();
                        return;
                    }
                    received(chunk.value.byteLength);
                    controller.enqueue(chunk.value);
                });
            },
        });
        return new Response(body, {headers: {'Content-Type': type}});
    });
}

// Compiled as it arrives, whatever type the server gave it.
const gameCode = fetchCounted('skyward.wasm', 'application/wasm').then(
    function (response) {
        return WebAssembly.compileStreaming(response).catch(function (error) {
            console.error(error);
            cannotStart('Could not load the game: what came as skyward.wasm is not the ' +
                        "game's code. Reload, or tell the site's keeper.");
            return never();
        });
    },
    function (error) {
        console.error(error);
        cannotLoadGame('skyward.wasm');
        return never();
    });

function fileKind(name) {
    return name.endsWith('.gif') ? 'the picture ' : 'the sprite file ';
}

// Each data file's bytes. One that does not come is named, and the game does not start
// without it: it would stop at its first key, on a broken picture.
const dataFiles = document.body.dataset.files.split(' ').map(function (name) {
    const bytes = fetchCounted(name, 'application/octet-stream')
        .then(function (response) { return response.arrayBuffer(); })
        .then(function (buffer) { return new Uint8Array(buffer); }, function (error) {
            console.error(error);
            cannotStart('Could not load ' + fileKind(name) + name + ': it did not arrive. ' +
                        'Check the connection and reload.');
            return never();
        });
    return {name: name, bytes: bytes};
});

// Before the program starts: it waits for each data file to be in its folder.
export function loadDataFiles() {
    for (const file of dataFiles) {
        const dependency = 'data ' + file.name;
        Module.addRunDependency(dependency);
        file.bytes.then(function (bytes) {
            Module.skywardFiles.add(file.name, bytes);
            Module.removeRunDependency(dependency);
        });
    }
}

// The runtime's start of the program on the code fetched above.
export function instantiateWasm(imports, receive) {
    gameCode
        .then(function (code) {
            return WebAssembly.instantiate(code, imports).then(function (instance) {
                receive(instance, code);
            });
        })
        .catch(function (error) {
            console.error(error);
            cannotStart('Could not start the game: its files do not match. Reload.');
        });
    return {};
}

export function hideLoadingBar() {
    loadingBar.hidden = true;
}

window.addEventListener('error', function (event) {
    if (event.target instanceof HTMLScriptElement && event.target.getAttribute('src') == 'skyward.js')
        cannotLoadGame('skyward.js');
}, true);
