// kept_games_test.mjs -- the kept games' rules: what is kept, sent again, forgotten, and when
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {isExpired, keptQueue, keptRetrySeconds, retryDelay} from '../../../web/kept_games.js';

// A device's store of kept games, by session, that notes what was done to it.
function memoryStore(games) {
    const kept = new Map(games.map(function (game) { return [game.session, game]; }));
    return {
        kept,
        done: [],
        put: async function (game) {
            this.done.push('put ' + game.session);
            kept.set(game.session, game);
        },
        delete: async function (game) {
            this.done.push('delete ' + game.session);
            kept.delete(game.session);
        },
        all: async function () { return Array.from(kept.values()); },
    };
}

// Timers that only note what was set.
function noteTimers() {
    return {
        set: [],
        setTimeout: function (callback, ms) {
            this.set.push(ms);
            return this.set.length;
        },
        clearTimeout: function () {},
    };
}

const now = 1000000;

function queueOver(store, outcomes, timers = noteTimers()) {
    const told = [], shown = [], sent = [];
    const queue = keptQueue({
        store: store,
        send: async function (game) {
            sent.push(game.session);
            return outcomes[game.session];
        },
        shown: function (game, outcome) { shown.push([game.session, outcome]); },
        tell: function (text) { told.push(text); },
        now: function () { return now; },
        timers: timers,
    });
    return {queue, told, shown, sent, timers};
}

test('a kept game is sent again: kept on when the board cannot take it, else forgotten', async function () {
    const games = ['taken', 'refused', 'busy', 'offline'].map(function (session) {
        return {session: session, expiresAt: now + 60000};
    });
    const store = memoryStore(games);
    const outcomes = {
        taken: {entry: {id: 5}},
        refused: {refusal: 'not a whole game'},
        busy: {later: true, retryAfter: 90},
        offline: {later: true, retryAfter: 0},
    };
    const run = queueOver(store, outcomes);
    await run.queue.sendKept();
    assert.deepEqual(run.sent, ['taken', 'refused', 'busy', 'offline']);
    assert.deepEqual(Array.from(store.kept.keys()), ['busy', 'offline']);
    assert.deepEqual(store.done, ['delete taken', 'delete refused', 'put busy', 'put offline']);
    assert.deepEqual(run.shown.map(function ([session]) { return session; }), run.sent);
    for (const game of games)
        assert.equal(game.kept, outcomes[game.session].later === true, game.session);
    // Tried again as late as the board asked for the longest.
    assert.deepEqual(run.timers.set, [90000]);
});

test('a game whose session has expired is forgotten unsent, and the player told', async function () {
    const store = memoryStore([{session: 'old', expiresAt: now - 1}, {session: 'due', expiresAt: now}]);
    const run = queueOver(store, {due: {entry: {id: 1}}});
    await run.queue.sendKept();
    assert.deepEqual(run.sent, ['due']);
    assert.equal(store.kept.size, 0);
    assert.equal(run.told.length, 1);
    assert.match(run.told[0], /not sent in time/);
    assert.deepEqual(run.timers.set, [], 'nothing left to try again');
});

test('a game just submitted is kept only when the board cannot take it now', async function () {
    const cases = [
        [{later: true, retryAfter: 0}, ['put new'], true],
        [{entry: {id: 2}}, [], false],
        [{refusal: 'no'}, [], false],
    ];
    for (const [outcome, done, kept] of cases) {
        const store = memoryStore([]);
        const game = {session: 'new', expiresAt: now + 1};
        await queueOver(store, {}).queue.record(game, outcome);
        assert.deepEqual(store.done, done, JSON.stringify(outcome));
        assert.equal(game.kept, kept);
    }
});

test('the kept games are tried again no sooner than the least wait', function () {
    const cases = [[0, keptRetrySeconds * 1000], [1, keptRetrySeconds * 1000],
                   [keptRetrySeconds, keptRetrySeconds * 1000], [120, 120000]];
    for (const [asked, ms] of cases)
        assert.equal(retryDelay(asked), ms, String(asked));
    const timers = noteTimers();
    queueOver(memoryStore([]), {}, timers).queue.sendLater(5);
    assert.deepEqual(timers.set, [keptRetrySeconds * 1000]);
});

test('a sending already under way is not begun again beside it', async function () {
    const store = memoryStore([{session: 'one', expiresAt: now + 1}]);
    const run = queueOver(store, {one: {entry: {id: 1}}});
    await Promise.all([run.queue.sendKept(), run.queue.sendKept()]);
    assert.deepEqual(run.sent, ['one']);
});

test('a store that cannot be read keeps nothing and sends nothing', async function () {
    const store = memoryStore([]);
    store.all = async function () { throw new Error('no database'); };
    const run = queueOver(store, {});
    await run.queue.sendKept();
    assert.deepEqual(run.sent, []);
});

test('a session expires after its last moment', function () {
    assert.equal(isExpired({expiresAt: now}, now), false);
    assert.equal(isExpired({expiresAt: now}, now + 1), true);
});
