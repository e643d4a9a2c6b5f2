// bundle_test.mjs -- the page's modules as one script: in the order of their imports, in one scope,
// and refused where that would change what they do
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {bundle} from '../../../web/bundle.mjs';

function filesOf(modules) {
    return function (name) {
        if (!(name in modules))
            throw new Error('no module ' + name);
        return modules[name];
    };
}

// What the bundle of `modules` from `entry` leaves in `ran` when it runs.
function runBundle(modules, entry) {
    const script = bundle(entry, filesOf(modules));
    const ran = [];
    new Function('ran', script)(ran);
    return ran;
}

test('each module runs once, after those it imports, with the names it imports', function () {
    const modules = {
        'main.js': "import {twice} from './maths.js';\nimport './log.js';\nimport {note} from './log.js';\n" +
                   "note('main ' + twice(21));\n",
        'maths.js': "'use strict';\nimport {note} from './log.js';\nnote('maths');\n" +
                    'export function twice(value) {\n    return 2 * value;\n}\n',
        'log.js': "export const note = function (text) { ran.push(text); };\nnote('log');\n",
    };
    assert.deepEqual(runBundle(modules, 'main.js'), ['log', 'maths', 'main 42']);
});

test('a module is refused where one scope would change it', function () {
    const cases = [
        ['an import under another name', {'a.js': "import {x as y} from './b.js';\n", 'b.js': 'export const x = 1;\n'},
         /under another name/],
        ['an import of everything', {'a.js': "import * as b from './b.js';\n", 'b.js': ''}, /an import other than/],
        ['an import from elsewhere', {'a.js': "import {x} from '../b.js';\n"}, /an import other than/],
        ['a dynamic import', {'a.js': "const b = import('./b.js');\n"}, /an import other than/],
        ['a default export', {'a.js': 'export default 1;\n'}, /an export other than/],
        ['an export list', {'a.js': 'const x = 1;\nexport {x};\n'}, /an export other than/],
        ['an exported let', {'a.js': 'export let x = 1;\n'}, /an export other than/],
        ['a var', {'a.js': 'var x = 1;\n'}, /a var/],
        ['two names a line', {'a.js': 'const x = 1, y = 2;\n'}, /more than one name/],
        ['two exported names a line', {'a.js': 'export const x = f(1, 2), y = 2;\n'}, /more than one name/],
        ['a name of two modules', {'a.js': "import './b.js';\nfunction x() {}\n", 'b.js': 'const x = 1;\n'},
         /x is declared by both b.js and a.js/],
        ['a name imported that is not exported', {'a.js': "import {y} from './b.js';\n", 'b.js': 'const y = 1;\n'},
         /imports y, which b.js does not export/],
        ['a cycle', {'a.js': "import './b.js';\n", 'b.js': "import './a.js';\n"}, /a cycle of imports/],
    ];
    for (const [name, modules, why] of cases)
        assert.throws(function () { bundle('a.js', filesOf(modules)); }, why, name);
});

test('commas within brackets and strings leave one name a line', function () {
    const modules = {
        'a.js': "const list = [1, 2];\nconst text = 'a, b';\nconst pick = f(1, {a: 2, b: 3});\n" +
                "const {x, y} = {x: 1, y: 2};\nfunction f(one, two) { return [one, two]; }\n" +
                'ran.push(list.length, text, pick.length, x + y);\n',
    };
    assert.deepEqual(runBundle(modules, 'a.js'), [2, 'a, b', 2, 3]);
});
