// check_bridge_test.mjs -- the bridge's check: every name used on Module is listed, and no name listed
// goes unused
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {bridgeFaults, bridgeNames, moduleNamesIn} from '../../../web/check_bridge.mjs';

test('a name on Module is found however it is spelled', function () {
    const cases = [
        ['Module.shownCount = 1;', ['shownCount']],
        ['if (Module._skywardEndRun) Module._skywardEndRun();', ['_skywardEndRun']],
        ['Module["skywardFiles"] = webFiles;', ['skywardFiles']],
        ["Module['muted']", ['muted']],
        ['const a = Module; myModule.x; Modules.y; Module .z', []],
    ];
    for (const [text, names] of cases)
        assert.deepEqual(Array.from(moduleNamesIn(text)), names, text);
});

test('a name missing from the bridge fails, as does one listed that no file uses', function () {
    const everyName = Array.from(bridgeNames).map(function (name) { return 'Module.' + name; }).join('\n');
    assert.deepEqual(bridgeFaults([['all.js', everyName]]).missing, []);
    const {missing, unused} = bridgeFaults([['all.js', everyName.replace('Module.answer', '')],
                                            ['new.cpp', 'EM_JS(void, f, (), { Module' + '.newThing = 1; });']]);
    assert.deepEqual(missing, [['newThing', 'new.cpp']]);
    assert.deepEqual(unused, ['answer']);
});
