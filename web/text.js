// text.js -- the arcade's texts for the player: times, ranks, the board's answers, names
export const refusedStatus = 2;

// "m:ss" for a number of seconds; none below 0.
export function clockText(seconds) {
    const whole = Math.max(0, Math.floor(seconds));
    return Math.floor(whole / 60) + ':' + String(whole % 60).padStart(2, '0');
}

export function entryText(entry) {
    return 'round ' + entry.round + ', ' + entry.progress + '%, rank ' + entry.rank + ' of all time';
}

export function entryTitle(entry) {
    return entry.name + ': round ' + entry.round + ', ' + entry.progress + '%';
}

// The board's reason in the player's words: a paused game's clock falls behind the wall
// clock, which the board takes for a slowed game.
export function refusalText(refusal, pausedSeconds) {
    if (/slower than the wall clock/.test(refusal) && pausedSeconds >= 0.5) {
        return 'Not on the board: the game was paused for ' + Math.round(pausedSeconds) +
               ' s, and the board takes only games played without a pause.';
    }
    return 'Not on the board: ' + refusal + '.';
}

export function keptText(expiresAt) {
    const until = new Date(expiresAt).toLocaleTimeString([], {hour: '2-digit', minute: '2-digit'});
    return 'The board cannot take it now: it is kept on this device and sent when the board ' +
           'can be reached, until ' + until + ' (a game counts within 3 hours of its start).';
}

// What became of a watched replay, ended with `status` and the program's `message`.
export function verdictText(status, message) {
    if (status == refusedStatus)
        return 'This recording cannot be watched: ' + message;
    if (status != 0)
        return 'The replay went otherwise than the game: ' + message;
    return message ? 'The recording ends early: ' + message : 'The end of the game, as it was played.';
}

// An entry's date on the board: the time for one of today (`now`), else the day.
export function submittedText(submitted, now) {
    if (submitted.toDateString() == now.toDateString())
        return submitted.toLocaleTimeString([], {hour: '2-digit', minute: '2-digit', hourCycle: 'h23'});
    return submitted.toLocaleDateString([], {day: 'numeric', month: 'short'});
}

// The names a board takes (the server's rule, told before it is asked).
const boardName = /^[A-Za-z0-9 ._-]{1,16}$/;

// Why the board would not take `name`, or null when it would.
export function nameProblem(name) {
    if (boardName.test(name))
        return null;
    return 'A name on the board is 1 to 16 letters, digits, spaces, dots, dashes and underscores.';
}
