// browser_support.js -- what the page's tests share: a static server of page folders by name,
// copies of a page folder, and Debian's Chromium started the same way for each test file
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');

// The ceiling of every wait, in ms: far longer than a busy machine takes, so that a wait ends
// on what the page has done, never on how fast it did it.
const patience = 60000;
const types = {
    '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
    '.wasm': 'application/wasm', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

// Serves each site of `sites` (looked up at every request) as /NAME/: its `folder`, with
// `types` over the usual ones by extension, gzip-compressed when `gzip` is set, and its
// connections cut, as if the network were down, when `unreachable` is set. `heard`, when given,
// is told of every request as NAME/FILE.
function serve(sites, heard) {
    const server = http.createServer(function (request, response) {
        const [, name, rest] = request.url.split('?')[0].match(/^\/([^/]+)\/(.*)$/) || [];
        if (heard)
            heard(name + '/' + rest);
        const site = sites[name];
        if (site && site.unreachable) {
            request.socket.destroy();
            return;
        }
        const file = site && path.join(site.folder, rest || 'index.html');
        fs.readFile(file || '', function (error, bytes) {
            if (error) {
                response.writeHead(404);
                response.end();
                return;
            }
            const extension = path.extname(file);
            const headers = {
                'Content-Type': (site.types || {})[extension] || types[extension] || 'application/octet-stream',
            };
            if (site.gzip) {
                bytes = zlib.gzipSync(bytes, {level: 9});
                headers['Content-Encoding'] = 'gzip';
            }
            response.writeHead(200, headers);
            response.end(bytes);
        });
    });
    return new Promise(function (resolve) {
        server.listen(0, '127.0.0.1', function () { resolve(server); });
    });
}

// A fresh copy of the folder `from` at `folder`, with `change` applied to the copy.
function copyFolder(from, folder, change) {
    fs.rmSync(folder, {recursive: true, force: true});
    fs.cpSync(from, folder, {recursive: true});
    change(folder);
    return folder;
}

// Debian's Chromium, headless; as root without its sandbox, which refuses root.
function launch(puppeteer) {
    const root = process.getuid && process.getuid() == 0;
    return puppeteer.launch({
        executablePath: '/usr/bin/chromium',
        args: root ? ['--no-sandbox'] : [],
        timeout: patience,
    });
}

module.exports = {patience, types, serve, copyFolder, launch};
