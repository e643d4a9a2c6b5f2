// submit_form.js -- Submit score after a game (or later, when the board cannot take it now), and
// what became of each game sent
import {boardApi, send, shareAddress} from './board_client.js';
import {noteMine, refreshBoard} from './board_panel.js';
import {endShown} from './ending.js';
import {lastGamePlayed} from './games.js';
import {deviceStore, keptQueue} from './kept_games.js';
import {tell} from './messages.js';
import {onEndOffered} from './runs.js';
import {store, stored} from './storage.js';
import {entryText, keptText, nameProblem, refusalText} from './text.js';
import {byId} from './elements.js';

const submitForm = byId('submit-form');
const nameField = byId('player-name');
const submitButton = byId('submit-button');
const submitNote = byId('submit-note');
const nameKey = 'skyward.name';

function shareLink(entry) {
    const link = document.createElement('a');
    link.href = shareAddress(entry.id);
    link.textContent = link.href;
    return link;
}

// What became of `game`: under its Submit while that is shown, else in the footer.
function showOutcome(game, outcome) {
    const lastGame = lastGamePlayed();
    const shown = lastGame && lastGame.session == game.session && endShown();
    const note = document.createElement('span');
    if (outcome.entry) {
        note.append((outcome.known ? 'Already on the board: ' : 'On the board: ') +
                    entryText(outcome.entry) + '. Share it: ', shareLink(outcome.entry));
    } else {
        note.textContent = outcome.refusal ? refusalText(outcome.refusal, game.pausedSeconds) :
                                             keptText(game.expiresAt);
    }
    if (!shown) {
        tell(note);
        return;
    }
    submitNote.replaceChildren(note);
    submitNote.hidden = false;
    submitForm.hidden = true;
}

function shown(game, outcome) {
    if (outcome.entry) {
        noteMine(outcome.entry);
        const lastGame = lastGamePlayed();
        if (lastGame && lastGame.session == game.session)
            lastGame.entryId = outcome.entry.id;
        refreshBoard();
    }
    showOutcome(game, outcome);
}

const kept = keptQueue({store: deviceStore, send: send, shown: shown, tell: tell});

// Once the board has heard of the game's end: a game it cannot count says so at once.
function offerSubmit(game) {
    submitForm.hidden = true;
    submitNote.hidden = true;
    if (!boardApi() || game.status != 0 || game.sent)
        return;
    Promise.all([game.ended, game.figures]).then(function ([session, figures]) {
        if (game !== lastGamePlayed() || !endShown() || game.sent || (figures && figures.round < 1))
            return;
        if (!session.id) {
            submitNote.textContent = 'This game cannot go on the board: ' + session.refusal + '.';
            submitNote.hidden = false;
            return;
        }
        nameField.value = nameField.value || stored(nameKey) || '';
        submitButton.textContent = figures ?
            'Submit score: round ' + figures.round + ', ' + figures.progress + '%' : 'Submit score';
        submitButton.disabled = false;
        submitForm.hidden = false;
    });
}

async function submitLastGame(name) {
    const game = lastGamePlayed();
    game.sent = true;
    submitButton.disabled = true;
    submitNote.hidden = false;
    submitNote.textContent = 'Sending: the board plays your game again to check it…';
    const session = await game.ended;
    Object.assign(game, {session: session.id, name: name, expiresAt: session.expiresAt});
    const sent = {session: game.session, name: name, recording: game.recording,
                  expiresAt: game.expiresAt, pausedSeconds: game.pausedSeconds};
    const outcome = await send(sent);
    await kept.record(sent, outcome);
    shown(sent, outcome);
    if (outcome.later)
        kept.sendLater(outcome.retryAfter);
}

submitForm.addEventListener('submit', function (event) {
    event.preventDefault();
    const name = nameField.value.trim();
    const problem = nameProblem(name);
    if (problem) {
        submitNote.hidden = false;
        submitNote.textContent = problem;
        return;
    }
    store(nameKey, name);
    submitLastGame(name);
});

onEndOffered(function (game) {
    if (game)
        offerSubmit(game);
});

// The board and the kept games in a task of their own, which the page's start need not wait
// for: the first fetch and the device's database each take the browser a while.
if (boardApi()) {
    setTimeout(function () {
        refreshBoard();
        kept.sendKept();
    });
    window.addEventListener('online', kept.sendKept);
}
