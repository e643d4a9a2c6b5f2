// text_test.mjs -- the arcade's texts: times, ranks, the board's refusals, verdicts and names
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {clockText, entryText, entryTitle, nameProblem, refusalText, submittedText,
        verdictText} from '../../../web/text.js';

test('a clock text is whole minutes and two-digit seconds, cut down, never below 0', function () {
    const cases = [[0, '0:00'], [0.99, '0:00'], [9, '0:09'], [59.999, '0:59'], [60, '1:00'],
                   [61.5, '1:01'], [599, '9:59'], [3600, '60:00'], [-5, '0:00']];
    for (const [seconds, text] of cases)
        assert.equal(clockText(seconds), text, String(seconds));
});

test("an entry's text and title say its round, progress, rank and name", function () {
    const entry = {name: 'Ann', round: 3, progress: 41, rank: 7};
    assert.equal(entryText(entry), 'round 3, 41%, rank 7 of all time');
    assert.equal(entryTitle(entry), 'Ann: round 3, 41%');
});

test("a refusal for a slow clock blames the pause only when the game was paused", function () {
    const slow = 'the game ran slower than the wall clock';
    const cases = [
        [slow, 12.4, 'Not on the board: the game was paused for 12 s, and the board takes only ' +
                     'games played without a pause.'],
        [slow, 0.5, 'Not on the board: the game was paused for 1 s, and the board takes only ' +
                    'games played without a pause.'],
        [slow, 0.4, 'Not on the board: ' + slow + '.'],
        ['the recording is not a whole game', 30, 'Not on the board: the recording is not a whole game.'],
    ];
    for (const [refusal, paused, text] of cases)
        assert.equal(refusalText(refusal, paused), text, refusal + ' ' + paused);
});

test("a replay's verdict tells a refusal, a divergence, a cut recording and a whole game apart", function () {
    const cases = [
        [2, 'made by another program', 'This recording cannot be watched: made by another program'],
        [1, 'energy 40 where 50', 'The replay went otherwise than the game: energy 40 where 50'],
        [0, 'it ends at 12.000 s', 'The recording ends early: it ends at 12.000 s'],
        [0, '', 'The end of the game, as it was played.'],
    ];
    for (const [status, message, text] of cases)
        assert.equal(verdictText(status, message), text);
});

test('an entry of today shows its time on a 24-hour clock, an older one its day', function () {
    const now = new Date(2026, 5, 15, 23, 0);
    assert.match(submittedText(new Date(2026, 5, 15, 21, 7), now), /^21:07$/);
    const older = submittedText(new Date(2026, 5, 14, 21, 7), now);
    assert.doesNotMatch(older, /21:07/);
    assert.match(older, /14/);
});

test('a name the board takes is 1 to 16 letters, digits, spaces, dots, dashes, underscores', function () {
    for (const name of ['A', 'ann', 'Ann B. 2', 'a_b-c.d', '0123456789abcdef'])
        assert.equal(nameProblem(name), null, name);
    const bad = ['', '0123456789abcdefg', '<b>', 'Zoë', 'tab\there', 'two\nlines', 'a;b', 'ann@home',
                 '"quoted"', 'x/y'];
    for (const name of bad)
        assert.match(nameProblem(name), /1 to 16 letters/, JSON.stringify(name));
});
