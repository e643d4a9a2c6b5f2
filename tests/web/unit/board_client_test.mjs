// board_client_test.mjs -- the board's client: its address, and what each answer to a game sent means
import assert from 'node:assert/strict';
import {afterEach, test} from 'node:test';

import {boardAddressOf, send} from '../../../web/board_client.js';

const page = 'https://example.org/skyward/index.html?watch=3';

test("the board's address is the page's Server-Timing skyward-board, or there is none", function () {
    const timing = function (entries) { return [{serverTiming: entries}]; };
    const cases = [
        ['no navigation entry', [], null],
        ['no Server-Timing', [{}], null],
        ['another server timing', timing([{name: 'db', description: 'api/'}]), null],
        ['the board, no description', timing([{name: 'skyward-board', description: ''}]),
         'https://example.org/skyward/api/'],
        ['the board at a path', timing([{name: 'skyward-board', description: '/board/v1/'}]),
         'https://example.org/board/v1/'],
        ['the board elsewhere', timing([{name: 'skyward-board', description: 'https://board.example.net/api/'}]),
         'https://board.example.net/api/'],
    ];
    for (const [name, entries, address] of cases)
        assert.equal(boardAddressOf(entries, page), address, name);
});

// This page as a server of the board serves it: its navigation names the board.
globalThis.location = new URL(page);
performance.getEntriesByType = function (type) {
    return type == 'navigation' ? [{serverTiming: [{name: 'skyward-board', description: ''}]}] : [];
};
const realFetch = globalThis.fetch;
afterEach(function () { globalThis.fetch = realFetch; });

// The board answering every request with `status`, `body` and `headers`.
function boardAnswers(status, body, headers = {}) {
    const asked = [];
    globalThis.fetch = async function (address, options) {
        asked.push({address, options});
        return new Response(body, {status: status, headers: headers});
    };
    return asked;
}

const game = {session: 'a b', name: 'Ann&Bo', recording: new Uint8Array([1, 2, 3])};

test("a game sent: on the board, known already, refused, or to be sent later", async function () {
    const cases = [
        ['taken', 201, '{"id":4,"rank":2}', {}, {entry: {id: 4, rank: 2}, known: false}],
        ['known', 200, '{"id":4}', {}, {entry: {id: 4}, known: true}],
        ['refused', 422, '{"error":"not a whole game"}', {}, {refusal: 'not a whole game'}],
        ['refused without a reason', 400, '{}', {}, {refusal: 'the board answered 400'}],
        ['refused in no JSON', 400, 'Bad', {}, {refusal: 'the board answered 400 '}],
        ['too many', 429, '', {'Retry-After': '120'}, {later: true, retryAfter: 120}],
        ['busy', 503, '', {}, {later: true, retryAfter: 0}],
        ['busy with a bad Retry-After', 500, '', {'Retry-After': 'soon'}, {later: true, retryAfter: 0}],
    ];
    for (const [name, status, body, headers, outcome] of cases) {
        const asked = boardAnswers(status, body, headers);
        assert.deepEqual(await send(game), outcome, name);
        assert.equal(asked.length, 1);
        assert.equal(asked[0].address, 'https://example.org/skyward/api/games?session=a%20b&name=Ann%26Bo');
        assert.equal(asked[0].options.method, 'POST');
        assert.equal(asked[0].options.body, game.recording);
    }
});

test('a game that cannot reach the board is to be sent later', async function () {
    globalThis.fetch = async function () { throw new TypeError('Failed to fetch'); };
    assert.deepEqual(await send(game), {later: true, retryAfter: 0});
});
