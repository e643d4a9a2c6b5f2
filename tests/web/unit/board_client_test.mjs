// board_client_test.mjs -- the board's client: its address, a session's ticket, and what each
// answer to a game sent means
import assert from 'node:assert/strict';
import {afterEach, test} from 'node:test';

import {boardAddressOf, openSession, send, ticketOf} from '../../../web/board_client.js';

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

test("a session's ticket is its clock in hundredths since midnight, or -1 when it is none", function () {
    const cases = [
        ['midnight', '00:00:00.00', 0],
        ['noon and a bit', '12:01:01.01', 4326101],
        ['the last hundredth', '23:59:59.99', 8639999],
        ['no clock', undefined, -1],
        ['an empty one', '', -1],
        ['hour 24', '24:00:00.00', -1],
        ['minute 60', '12:60:00.00', -1],
        ['no hundredths', '12:00:00', -1],
        ['one digit too many', '12:00:00.000', -1],
        ['a number', 4320000, -1],
        ['words around it', 'at 12:00:00.00', -1],
    ];
    for (const [name, clock, ticket] of cases)
        assert.equal(ticketOf(clock), ticket, name);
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

test("a session opened has the board's ticket beside its id", async function () {
    boardAnswers(201, JSON.stringify({session: 'a'.repeat(32), expiresInSeconds: 10800,
                                      clock: '08:30:00.25'}));
    const session = await openSession();
    assert.equal(session.id, 'a'.repeat(32));
    assert.equal(session.ticket, 3060025);
    boardAnswers(201, JSON.stringify({session: 'b'.repeat(32), expiresInSeconds: 10800}));
    assert.equal((await openSession()).ticket, -1);
});
