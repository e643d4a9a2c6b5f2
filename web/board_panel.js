// board_panel.js -- the board beside the picture (a tab on phones): today's, this week's or all
// time's best, refreshed whenever it is shown, the player's own entries marked
import {on} from './bridge.js';
import {answerOrThrow, askBoard, boardApi, boardRecording} from './board_client.js';
import {boardButton, boardTabOpen, showBoardTab} from './board_tab.js';
import {watch} from './runs.js';
import {store, storedList} from './storage.js';
import {clockText, entryTitle, submittedText} from './text.js';
import {byId} from './elements.js';

const board = byId('board');
const boardNote = byId('board-note');
const boardTable = byId('board-table');
const boardRows = byId('board-rows');
const periodButtons = Array.from(document.querySelectorAll('#board-periods button'));
const boardSize = 20;
const mineKey = 'skyward.mine';
const mineKept = 200;
const emptyNotes = {day: 'No games today yet.', week: 'No games this week yet.', all: 'No games yet.'};
let period = 'day';

// The ids of the player's own entries.
const mine = new Set(storedList(mineKey));

export function noteMine(entry) {
    mine.add(entry.id);
    store(mineKey, JSON.stringify(Array.from(mine).slice(-mineKept)));
}

function boardShown() {
    return boardApi() !== null && board.getClientRects().length > 0;
}

function cell(row, content) {
    const data = document.createElement('td');
    data.append(content);
    row.appendChild(data);
    return data;
}

function dateOf(entry) {
    const submitted = new Date(entry.submittedAt);
    const time = document.createElement('time');
    time.dateTime = entry.submittedAt;
    time.title = submitted.toLocaleString();
    time.textContent = submittedText(submitted, new Date());
    return time;
}

function watchButton(entry) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = 'Watch';
    button.setAttribute('aria-label', 'Watch ' + entry.name + "'s game");
    button.addEventListener('click', function () {
        watch(boardRecording(entry.id), entryTitle(entry), entry.id);
    });
    return button;
}

function entryRow(entry) {
    const row = document.createElement('tr');
    row.dataset.id = entry.id;
    cell(row, String(entry.rank));
    const name = cell(row, entry.name);
    if (mine.has(entry.id)) {
        row.classList.add('mine');
        const mark = document.createElement('span');
        mark.className = 'mine-mark';
        mark.textContent = 'you';
        name.append(' ', mark);
    }
    cell(row, String(entry.round));
    cell(row, entry.progress + '%');
    cell(row, clockText(entry.playSeconds));
    cell(row, dateOf(entry));
    cell(row, watchButton(entry));
    return row;
}

function showEntries(entries) {
    boardRows.replaceChildren.apply(boardRows, entries.map(entryRow));
    boardTable.hidden = entries.length == 0;
    boardNote.hidden = entries.length > 0;
    boardNote.textContent = emptyNotes[period];
}

export function refreshBoard() {
    if (!boardShown())
        return;
    const asked = period;
    askBoard('board?period=' + asked + '&limit=' + boardSize).then(answerOrThrow).then(function (answer) {
        if (asked == period)
            showEntries(answer.entries);
    }, function () {
        boardTable.hidden = true;
        boardNote.hidden = false;
        boardNote.textContent = 'The board cannot be reached now.';
    });
}

for (const button of periodButtons) {
    button.addEventListener('click', function () {
        period = button.dataset.period;
        for (const other of periodButtons)
            other.setAttribute('aria-pressed', String(other === button));
        refreshBoard();
    });
}

boardButton.addEventListener('click', function () {
    showBoardTab(!boardTabOpen());
    refreshBoard();
});

document.addEventListener('visibilitychange', function () {
    if (!document.hidden)
        refreshBoard();
});

on('offerPlayAgain', refreshBoard);

if (!boardApi()) {
    document.body.classList.add('no-board');
    board.hidden = true;
    boardButton.hidden = true;
}
