// recording_codes.mjs -- the recording's codes for the page, from the header the program's
// writer and reader share: node recording_codes.mjs HEADER OUT writes them as a module
import {readFileSync, writeFileSync} from 'node:fs';
import {fileURLToPath} from 'node:url';

// What the page reads of a recording; a header without one of them is refused.
const wanted = ['magic', 'checksumSize', 'codeBits', 'pumpCode', 'endCode', 'checkpointCode',
                'taggedCode'];

// {name: value} of the header's `inline constexpr` numbers and strings.
export function recordingCodes(header) {
    const codes = {};
    const constant = /^inline constexpr [\w:]+ (\w+) = (\d+|"(?:[^"\\]|\\.)*");$/gm;
    for (const [, name, value] of header.matchAll(constant))
        codes[name] = JSON.parse(value);
    const missing = wanted.filter(function (name) { return !(name in codes); });
    if (missing.length)
        throw new Error('the header lacks ' + missing.join(', '));
    return Object.fromEntries(wanted.map(function (name) { return [name, codes[name]]; }));
}

export function codesModule(codes) {
    const lines = ['// recording_codes.js -- made by recording_codes.mjs from recording_coding.h'];
    for (const [name, value] of Object.entries(codes))
        lines.push('export const ' + name + ' = ' + JSON.stringify(value) + ';');
    return lines.join('\n') + '\n';
}

if (process.argv[1] == fileURLToPath(import.meta.url))
    writeFileSync(process.argv[3], codesModule(recordingCodes(readFileSync(process.argv[2], 'utf8'))));
