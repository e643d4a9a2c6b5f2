// check_bridge.mjs -- node check_bridge.mjs FILE...: fails on a name that the files use on Module
// but bridge.js does not list, and on one that it lists but no file uses (the runtime's own
// names aside)
import {readFileSync} from 'node:fs';
import {fileURLToPath} from 'node:url';
import {pageValues, programCounts, programEvents, programExports, programValues, runtimeValues} from './bridge.js';

export const bridgeNames = new Set([...programEvents, ...programCounts, ...programValues,
                                    ...runtimeValues, ...pageValues, ...programExports]);

// The names that `text` uses on Module, after a dot or quoted in brackets.
export function moduleNamesIn(text) {
    const names = new Set();
    for (const [, dotted, quoted] of text.matchAll(/\bModule(?:\.([A-Za-z_$][\w$]*)|\[["']([^"']+)["']\])/g))
        names.add(dotted || quoted);
    return names;
}

// {missing: [[name, file]], unused: [name]} of the files' texts, by file.
export function bridgeFaults(texts) {
    const missing = [], used = new Set();
    for (const [file, text] of texts) {
        for (const name of moduleNamesIn(text)) {
            used.add(name);
            if (!bridgeNames.has(name))
                missing.push([name, file]);
        }
    }
    // The runtime reads its own names, in no file of ours.
    const unused = Array.from(bridgeNames).filter(function (name) {
        return !used.has(name) && !runtimeValues.includes(name);
    });
    return {missing, unused};
}

function main(files) {
    const texts = files.map(function (file) { return [file, readFileSync(file, 'utf8')]; });
    const {missing, unused} = bridgeFaults(texts);
    for (const [name, file] of missing)
        console.error(file + ': Module.' + name + ' is not on the bridge (web/bridge.js)');
    for (const name of unused)
        console.error('web/bridge.js: ' + name + ' is used nowhere');
    if (missing.length || unused.length)
        process.exit(1);
}

if (process.argv[1] == fileURLToPath(import.meta.url))
    main(process.argv.slice(2));
