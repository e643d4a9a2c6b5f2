// bridge_test.mjs -- the bridge's Module: the program's calls reach every listener, in order, and
// a name off the bridge is refused
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {Module, givePageValues, on} from '../../../web/bridge.js';

test("the program's call reaches every part of the page that listens, in the order they listened", function () {
    const heard = [];
    on('replayEnded', function (status, message) { heard.push('watch bar ' + status + ' ' + message); });
    on('replayEnded', function (status) { heard.push('runs ' + status); });
    Module.replayEnded(1, 'energy 40 where 50');
    assert.deepEqual(heard, ['watch bar 1 energy 40 where 50', 'runs 1']);
    assert.equal(globalThis.Module, Module, 'the runtime finds it where it looks');
});

test('a count the program sets is read back and heard at each change', function () {
    const heard = [];
    on('presentCount', function (count) { heard.push(count); });
    Module.presentCount = 1;
    Module.presentCount = 2;
    assert.equal(Module.presentCount, 2);
    assert.deepEqual(heard, [1, 2]);
    // Copied as the runtime copies Module's fields, and back.
    const copy = Object.assign({}, Module);
    Object.assign(Module, copy);
    assert.deepEqual(heard, [1, 2, 2]);
});

test('an event or a page value off the bridge is refused', function () {
    assert.throws(function () { on('replayStartd', function () {}); }, /no event replayStartd/);
    assert.throws(function () { givePageValues({canvas: 'a canvas', stored: function () {}}); },
                  /no page value stored/);
    assert.equal(Module.canvas, undefined, 'none of them given');
    givePageValues({muted: true});
    assert.equal(Module.muted, true);
});
