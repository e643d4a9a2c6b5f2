// bundle.mjs -- the page's modules as one classic script, to be written into the page
//
// node bundle.mjs ENTRY OUT [NAME=FILE...]: ENTRY and every module it imports, each after the
// modules it imports, in one function's scope, as OUT; NAME=FILE stands FILE for the module NAME
// (a file the build makes). In one scope the minifier shortens every name, the ones the
// modules share too, so no two modules may declare the same name at their top level.
//
// A module imports with `import {a, b} from './x.js';` (or `import './x.js';`, which only runs
// x.js first) on one line, exports with `export` before a function, const or class, and
// declares one name a line at its top level, at the line's start. Anything else of the kind is
// refused, as is a cycle of imports, a name imported that is not exported, and a name declared
// twice.
import {readFileSync, writeFileSync} from 'node:fs';
import {basename, dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const importLine = /^import (?:\{([^}]*)\} from )?'\.\/([\w.]+\.js)';$/;
const declaration = /^(export )?(?:async function\*? |function\*? |class |const |let )(\w+)/;
const destructuring = /^(?:const|let) [{[]([^}\]=]*)[}\]] =/;

function refuse(file, line, why) {
    throw new Error(file + ':' + (line + 1) + ': ' + why);
}

function namesOf(list) {
    return list.split(',').map(function (name) { return name.trim(); }).filter(Boolean);
}

// Whether a top-level `const` or `let` line declares a second name: a comma outside brackets
// and strings.
function declaresMore(line) {
    let depth = 0, quote = null;
    for (let at = 0; at < line.length; ++at) {
        const c = line[at];
        if (quote) {
            if (c == '\\')
                ++at;
            else if (c == quote)
                quote = null;
        } else if ('\'"`'.includes(c)) {
            quote = c;
        } else if ('([{'.includes(c)) {
            ++depth;
        } else if (')]}'.includes(c)) {
            --depth;
        } else if (c == ',' && depth == 0) {
            return true;
        }
    }
    return false;
}

// {imports: [{names, from}], exports, declared, body} of a module's text.
export function parseModule(file, text) {
    const imports = [], exports = [], declared = [], body = [];
    text.split('\n').forEach(function (line, at) {
        const imported = importLine.exec(line);
        if (imported) {
            const names = namesOf(imported[1] || '');
            if (names.some(function (name) { return !/^\w+$/.test(name); }))
                refuse(file, at, 'an import under another name');
            imports.push({names, from: imported[2]});
            return;
        }
        if (/^import\b/.test(line) || /\bimport\(/.test(line))
            refuse(file, at, 'an import other than {names} from a module beside it');
        if (/^export\b/.test(line) && !/^export (?:async function|function|class|const) /.test(line))
            refuse(file, at, 'an export other than of a function, const or class');
        const spread = destructuring.exec(line);
        const named = declaration.exec(line);
        if (spread) {
            declared.push(...namesOf(spread[1]).map(function (name) { return name.split(':').pop().trim(); }));
        } else if (named) {
            if (/^(export )?(const|let) /.test(line) && declaresMore(line))
                refuse(file, at, 'more than one name declared on a line');
            declared.push(named[2]);
            if (named[1])
                exports.push(named[2]);
        } else if (/^var\b/.test(line)) {
            refuse(file, at, 'a var at the top level');
        }
        if (line.trim() != "'use strict';")
            body.push(named && named[1] ? line.slice('export '.length) : line);
    });
    return {imports, exports, declared, body: body.join('\n')};
}

// The script of the modules from `entry` on, each after those it imports.
export function bundle(entry, files) {
    const parsed = new Map(), order = [], visiting = new Set();
    const visit = function (name) {
        if (parsed.has(name))
            return;
        if (visiting.has(name))
            throw new Error('a cycle of imports through ' + name);
        visiting.add(name);
        const module = parseModule(name, files(name));
        for (const imported of module.imports)
            visit(imported.from);
        visiting.delete(name);
        parsed.set(name, module);
        order.push(name);
    };
    visit(entry);
    const owners = new Map();
    for (const name of order) {
        const module = parsed.get(name);
        for (const imported of module.imports) {
            const missing = imported.names.filter(function (wanted) {
                return !parsed.get(imported.from).exports.includes(wanted);
            });
            if (missing.length)
                throw new Error(name + ' imports ' + missing.join(', ') + ', which ' + imported.from + ' does not export');
        }
        for (const declared of module.declared) {
            if (owners.has(declared))
                throw new Error(declared + ' is declared by both ' + owners.get(declared) + ' and ' + name);
            owners.set(declared, name);
        }
    }
    const parts = ['(function () {', "'use strict';"];
    for (const name of order)
        parts.push('// ' + name, parsed.get(name).body);
    parts.push('})();');
    return parts.join('\n') + '\n';
}

function main(entry, out, replacements) {
    const folder = dirname(entry);
    const standIns = new Map(replacements.map(function (pair) {
        const [name, file] = pair.split('=');
        return [name, file];
    }));
    const files = function (name) {
        return readFileSync(standIns.get(name) || join(folder, name), 'utf8');
    };
    writeFileSync(out, bundle(basename(entry), files));
}

if (process.argv[1] == fileURLToPath(import.meta.url))
    main(process.argv[2], process.argv[3], process.argv.slice(4));
