// recording_figures.js -- what a recording says of its game (docs/recording-format.md): the round
// and progress of its last checkpoint, to name the game before the board has replayed it
//
// The codes are the program's (recording_codes.mjs makes them from its header).
const formatVersion = 2;
const endKind = 1;  // the checkpoint at the program's end
const checkpointDigestBytes = 16;
const longestVarint = 10;

function readVarint(cursor) {
    let value = 0, scale = 1;
    for (let count = 0; count < longestVarint; ++count) {
        if (cursor.at >= cursor.bytes.length)
            throw new RangeError('a record cut short');
        const byte = cursor.bytes[cursor.at++];
        value += (byte & 0x7f) * scale;
        if (!(byte & 0x80))
            return value;
        scale *= 128;
    }
    throw new RangeError('a varint too long');
}

function unzigzag(value) {
    return value % 2 ? -(value + 1) / 2 : value / 2;
}

// The deflated parts of a version 2 file's chunks, or null for another file.
export function deflatedParts(bytes, codes) {
    const head = new TextDecoder('latin1').decode(bytes.subarray(0, codes.magic.length));
    if (head != codes.magic)
        return null;
    const cursor = {bytes: bytes, at: codes.magic.length};
    if (readVarint(cursor) != formatVersion)
        return null;
    const fieldsLength = readVarint(cursor);
    cursor.at += fieldsLength + codes.checksumSize;
    const parts = [];
    while (cursor.at < bytes.length) {
        const length = readVarint(cursor);
        parts.push(bytes.subarray(cursor.at, cursor.at + length));
        cursor.at += length + codes.checksumSize;
    }
    return parts;
}

// The last checkpoint of the inflated `records` before their end: {kind, round, progress}, or
// null when there is none.
export function lastCheckpoint(records, codes) {
    const cursor = {bytes: records, at: 0};
    const codeCount = 1 << codes.codeBits;
    let last = null;
    while (cursor.at < records.length) {
        const record = readVarint(cursor);
        const code = record % codeCount, number = Math.floor(record / codeCount);
        if (code == codes.endCode)
            break;
        if (code == codes.pumpCode) {
            for (let event = 0; event < number; ++event)
                readVarint(cursor);
        } else if (code == codes.checkpointCode) {
            const round = unzigzag(readVarint(cursor)), progress = unzigzag(readVarint(cursor));
            readVarint(cursor);
            cursor.at += checkpointDigestBytes;
            last = {kind: number, round: round, progress: progress};
        } else if (code == codes.taggedCode) {
            const length = readVarint(cursor);
            cursor.at += length;
        } else if (number == 0) {
            // A clock reading whose value follows.
            readVarint(cursor);
        }
    }
    return last;
}

// An empty final block (fixed codes, the end code alone) after the last chunk's sync flush:
// the browser's inflater takes a stream without one for one cut short, and drops its end.
const finalBlock = new Uint8Array([0x03, 0x00]);

// The records, as far as they inflate.
async function inflatedRecords(parts) {
    const deflated = new Blob(parts.concat([finalBlock]));
    const reader = deflated.stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const pieces = [];
    try {
        for (let piece = await reader.read(); !piece.done; piece = await reader.read())
            pieces.push(piece.value);
    } catch (error) {
        // What came before the end stands.
    }
    return new Uint8Array(await new Blob(pieces).arrayBuffer());
}

// {round, progress} at the program's end, or null when the recording does not say.
export async function gameFigures(bytes, codes) {
    if (typeof DecompressionStream == 'undefined')
        return null;
    try {
        const parts = deflatedParts(bytes, codes);
        const last = parts && lastCheckpoint(await inflatedRecords(parts), codes);
        return last && last.kind == endKind ? {round: last.round, progress: last.progress} : null;
    } catch (error) {
        return null;
    }
}
