// recording_figures_test.mjs -- what the page reads of a recording, with the program's own codes
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';

import {deflatedParts, gameFigures, lastCheckpoint} from '../../../web/recording_figures.js';
import {codesModule, recordingCodes} from '../../../web/recording_codes.mjs';

const root = new URL('../../../', import.meta.url);
const codes = recordingCodes(readFileSync(new URL('recording/recording_coding.h', root), 'utf8'));

function varint(value) {
    const bytes = [];
    for (; value >= 128; value = Math.floor(value / 128))
        bytes.push(value % 128 | 128);
    bytes.push(value);
    return bytes;
}

function zigzag(value) {
    return value < 0 ? -2 * value - 1 : 2 * value;
}

function record(code, number) {
    return varint(number * (1 << codes.codeBits) + code);
}

function checkpoint(kind, round, progress) {
    return [...record(codes.checkpointCode, kind), ...varint(zigzag(round)), ...varint(zigzag(progress)),
            ...varint(zigzag(70)), ...new Array(16).fill(0xAB)];
}

test('the last checkpoint before the end, past pumps, clock readings and tagged records', function () {
    const records = new Uint8Array([
        ...record(0, 0), ...varint(123456),             // a reading with its value
        ...record(4, 5),                                 // a reading in its number alone
        ...record(codes.pumpCode, 2), ...varint(0x139), ...varint(0x539),
        ...checkpoint(0, 1, 40),
        ...record(codes.taggedCode, 9), ...varint(3), 1, 2, 3,
        ...checkpoint(1, 2, -1),
        ...record(codes.endCode, 0),
        ...checkpoint(1, 9, 99),                         // after the end: not read
    ]);
    assert.deepEqual(lastCheckpoint(records, codes), {kind: 1, round: 2, progress: -1});
    assert.equal(lastCheckpoint(new Uint8Array(record(codes.endCode, 0)), codes), null);
});

test('records cut short or with a runaway varint are refused', function () {
    const cases = [
        [...record(codes.pumpCode, 3), ...varint(5)],
        [...record(codes.checkpointCode, 1), ...varint(2)],
        [0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01],
    ];
    for (const bytes of cases)
        assert.throws(function () { lastCheckpoint(new Uint8Array(bytes), codes); }, RangeError);
});

test('only a version 2 file has chunks to inflate', function () {
    const magic = Array.from(new TextEncoder().encode(codes.magic));
    const cases = [
        ['no magic', [...new TextEncoder().encode('Not a recording\n'), 2, 0, 0, 0, 0, 0], null],
        ['version 1', [...magic, 1, 0, 0, 0, 0, 0], null],
        ['no chunk', [...magic, 2, 1, 7, 0, 0, 0, 0], []],
        ['two chunks', [...magic, 2, 0, 9, 9, 9, 9, 2, 0xA, 0xB, 0, 0, 0, 0, 1, 0xC, 0, 0, 0, 0],
         [[0xA, 0xB], [0xC]]],
    ];
    for (const [name, bytes, parts] of cases) {
        const found = deflatedParts(new Uint8Array(bytes), codes);
        assert.deepEqual(found && found.map(function (part) { return Array.from(part); }), parts, name);
    }
});

test("a whole game's recording gives its end's figures; a cut or old one none", async function () {
    const fixture = function (name) {
        return new Uint8Array(readFileSync(new URL('tests/fixtures/' + name, root)));
    };
    // As the native program's --recording-info has them.
    assert.deepEqual(await gameFigures(fixture('escape-round1-v2.rec'), codes), {round: 1, progress: 21});
    // Downloaded in play: its last checkpoint is not the end's.
    assert.equal(await gameFigures(fixture('page-play-v2.rec'), codes), null);
    assert.equal(await gameFigures(fixture('escape-round1-v1.rec'), codes), null);
    assert.equal(await gameFigures(fixture('escape-round1-v2.rec').subarray(0, 40), codes), null);
});

test("the page's codes are the header's, and a header without one is refused", function () {
    const header = 'inline constexpr std::string_view magic = "Rec\\n";\n' +
                   'inline constexpr size_t checksumSize = 4;\ninline constexpr unsigned codeBits = 3;\n' +
                   'inline constexpr uint64_t pumpCode = 2;\ninline constexpr uint64_t endCode = 3;\n' +
                   'inline constexpr uint64_t checkpointCode = 6;\ninline constexpr uint64_t taggedCode = 7;\n' +
                   'inline constexpr uint64_t otherCode = 1;\n';
    assert.deepEqual(recordingCodes(header), {magic: 'Rec\n', checksumSize: 4, codeBits: 3, pumpCode: 2,
                                              endCode: 3, checkpointCode: 6, taggedCode: 7});
    assert.match(codesModule(recordingCodes(header)), /^export const magic = "Rec\\n";$/m);
    assert.throws(function () { recordingCodes(header.replace(/.*taggedCode.*\n/, '')); }, /lacks taggedCode/);
});
