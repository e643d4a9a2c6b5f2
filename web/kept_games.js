// kept_games.js -- games kept for the board while it cannot take them (no network, busy): on this
// device, until their session expires, and sent again from time to time
export const keptRetrySeconds = 30;

function withKept(mode, act) {
    return new Promise(function (resolve, reject) {
        const opening = indexedDB.open('skyward', 1);
        opening.onupgradeneeded = function () {
            opening.result.createObjectStore('unsent', {keyPath: 'session'});
        };
        opening.onerror = function () { reject(opening.error); };
        opening.onsuccess = function () {
            const database = opening.result;
            const transaction = database.transaction('unsent', mode);
            const request = act(transaction.objectStore('unsent'));
            transaction.oncomplete = function () {
                database.close();
                resolve(request.result);
            };
            transaction.onerror = function () {
                database.close();
                reject(transaction.error);
            };
        };
    });
}

// The device's kept games, by their session, in its database.
export const deviceStore = {
    put: function (game) {
        return withKept('readwrite', function (kept) { return kept.put(game); });
    },
    delete: function (game) {
        return withKept('readwrite', function (kept) { return kept.delete(game.session); });
    },
    all: function () {
        return withKept('readonly', function (kept) { return kept.getAll(); });
    },
};

// The board counts a game only until its session expires.
export function isExpired(game, now) {
    return now > game.expiresAt;
}

// How long before the kept games are sent again, in ms: as long as the board asked, but no
// sooner than keptRetrySeconds.
export function retryDelay(retryAfterSeconds) {
    return 1000 * Math.max(retryAfterSeconds, keptRetrySeconds);
}

// The kept games in `store`, sent with `send` (board_client.js), each outcome then handed to
// `shown(game, outcome)`; `tell` has the news of a game that expired.
export function keptQueue({store, send, shown, tell, now = Date.now, timers = globalThis}) {
    let timer = 0;
    let sending = false;

    // A game the board cannot take now is kept, one it has taken or refused is kept no longer.
    async function record(game, outcome) {
        if (outcome.later)
            await store.put(game).catch(function () {});
        else if (game.kept)
            await store.delete(game).catch(function () {});
        game.kept = outcome.later === true;
    }

    function sendLater(retryAfterSeconds) {
        timers.clearTimeout(timer);
        timer = timers.setTimeout(sendKept, retryDelay(retryAfterSeconds));
    }

    // Each kept game sent again; those the board cannot take yet are tried again later.
    async function sendKept() {
        if (sending)
            return;
        sending = true;
        timers.clearTimeout(timer);
        let retryAfter = 0;
        const games = await store.all().catch(function () { return []; });
        for (const game of games) {
            game.kept = true;
            if (isExpired(game, now())) {
                await store.delete(game).catch(function () {});
                tell('A game kept for the board was not sent in time: its session has expired.');
                continue;
            }
            const outcome = await send(game);
            await record(game, outcome);
            shown(game, outcome);
            if (outcome.later)
                retryAfter = Math.max(retryAfter, outcome.retryAfter, 1);
        }
        sending = false;
        if (retryAfter)
            sendLater(retryAfter);
    }

    return {record, sendLater, sendKept};
}
