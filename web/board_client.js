// board_client.js -- the score board's client: its address, sessions, sending games, fetching them
//
// A server of the board names its address in the Server-Timing header of the page itself
// (skyward-board, described by the API's address): the one header of its own response that a
// page can read, from the worker's cache too. A page from any other server has no board, and
// asks for none.
const longestEndWait = 2000;
const endAttempts = 3;

// The board's API address for the navigation `entries` of the page at `page`, or null.
export function boardAddressOf(entries, page) {
    const [navigation] = entries;
    const named = navigation && (navigation.serverTiming || []).find(function (entry) {
        return entry.name == 'skyward-board';
    });
    return named ? new URL(named.description || 'api/', page).href : null;
}

let api;

// This page's board, or null when it has none.
export function boardApi() {
    if (api === undefined)
        api = boardAddressOf(performance.getEntriesByType('navigation'), location.href);
    return api;
}

export function askBoard(path, options) {
    return fetch(boardApi() + path, options);
}

export function sleep(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
}

// The answer's JSON, or {error} when it has none.
function answerOf(response) {
    return response.json().catch(function () {
        return {error: 'the board answered ' + response.status + ' ' + response.statusText};
    });
}

// The answer's JSON, rejected with the board's error when it is not ok.
export function answerOrThrow(response) {
    return answerOf(response).then(function (answer) {
        if (!response.ok)
            throw new Error(answer.error);
        return answer;
    });
}

// -- Sessions: one for each game, opened as it starts and ended as the program ends, so that
// the board can tell that the game was played at the wall clock's pace.

// A session's ticket, "HH:MM:SS.cc", in hundredths since midnight; -1 when it is none.
export function ticketOf(clock) {
    const parts = /^(\d\d):([0-5]\d):([0-5]\d)\.(\d\d)$/.exec(clock || '');
    if (!parts || Number(parts[1]) > 23)
        return -1;
    return ((Number(parts[1]) * 60 + Number(parts[2])) * 60 + Number(parts[3])) * 100 +
           Number(parts[4]);
}

// {id, expiresAt, roundTrip, ticket} once the board has opened it, or {refusal}. The ticket is
// where the game's time of day starts (hundredths since midnight), -1 when the board gave none.
export function openSession() {
    const askedAt = performance.now(), askedOn = Date.now();
    return askBoard('sessions', {method: 'POST'}).then(function (response) {
        return answerOf(response).then(function (answer) {
            if (response.status != 201 || !answer.session)
                return {refusal: answer.error || 'the board opened no session for it'};
            return {id: answer.session, expiresAt: askedOn + 1000 * answer.expiresInSeconds,
                    roundTrip: performance.now() - askedAt, ticket: ticketOf(answer.clock)};
        });
    }, function () {
        return {refusal: 'the board could not be reached when it began'};
    });
}

// The session's start may have reached the board up to a round trip after the game's clock
// began: its end waits as long, so that the session covers the whole game. A lost end is
// tried again within the seconds the board allows over a game's length.
export function endSession(opening) {
    return opening.then(async function (session) {
        if (!session.id)
            return session;
        await sleep(Math.min(session.roundTrip, longestEndWait));
        for (let attempt = 0; attempt < endAttempts; ++attempt) {
            const outcome = await askBoard('sessions/' + session.id + '/end', {method: 'POST'})
                .then(function (response) {
                    return response.ok ? session : answerOf(response).then(function (answer) {
                        return {refusal: answer.error};
                    });
                }, function () { return null; });
            if (outcome)
                return outcome;
            await sleep(1000);
        }
        return {refusal: 'the board could not be reached when it ended'};
    });
}

// Sends a game: {entry, known} once it is on the board, {refusal} when the board will not
// have it, {later, retryAfter} when it cannot take it now.
export function send(game) {
    const query = 'games?session=' + encodeURIComponent(game.session) +
                  '&name=' + encodeURIComponent(game.name);
    return askBoard(query, {
        method: 'POST',
        body: game.recording,
        headers: {'Content-Type': 'application/octet-stream'},
    }).then(function (response) {
        if (response.status == 429 || response.status >= 500)
            return {later: true, retryAfter: Number(response.headers.get('Retry-After')) || 0};
        return answerOf(response).then(function (answer) {
            if (response.status == 200 || response.status == 201)
                return {entry: answer, known: response.status == 200};
            return {refusal: answer.error || 'the board answered ' + response.status};
        });
    }, function () {
        return {later: true, retryAfter: 0};
    });
}

// A game on the board, fetched to watch; rejects in the player's words.
export function boardRecording(id) {
    return askBoard('games/' + id + '/recording').then(function (response) {
        if (!response.ok)
            throw new Error('Game ' + id + ' is not on the board.');
        return response.arrayBuffer();
    }, function () {
        throw new Error('The board could not be reached to fetch game ' + id + '.');
    }).then(function (buffer) { return new Uint8Array(buffer); });
}

// The board's entry for game `id`, or null.
export function boardEntry(id) {
    return askBoard('games/' + id).then(function (response) {
        return response.ok ? response.json() : null;
    });
}

// The page's address that watches game `id` of the board.
export function shareAddress(id) {
    const address = new URL(location.pathname, location.href);
    address.searchParams.set('watch', id);
    return address.href;
}
