// layout_test.mjs -- the picture's place on the page: on whole device pixels, at its size
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {canvasBox, isExact} from '../../../web/layout.js';

// Screens as a browser has them: the device pixel ratio, where #stage begins (CSS pixels,
// fractional where the page's layout left it so) and the picture's place in device pixels.
const screens = [
    {name: 'desktop at 1x', ratio: 1, stage: {left: 0, top: 0},
     place: {x: 160, y: 20, width: 960, height: 720}},
    {name: 'laptop at 1.25x', ratio: 1.25, stage: {left: 0.4, top: 10.2},
     place: {x: 101, y: 0, width: 1280, height: 960}},
    {name: 'phone at 2.625x', ratio: 2.625, stage: {left: 0, top: 56.38},
     place: {x: 3, y: 0, width: 1077, height: 808}},
    {name: 'phone on its side at 3x', ratio: 3, stage: {left: 44.3, top: 0},
     place: {x: 0, y: 1, width: 1440, height: 1080}},
    {name: 'tablet at 2x', ratio: 2, stage: {left: 0.25, top: 0.75},
     place: {x: 0, y: 100, width: 1536, height: 1152}},
];

test('the picture lands on whole device pixels of the page, at its size in CSS pixels', function () {
    for (const screen of screens) {
        const place = Object.assign({ratio: screen.ratio}, screen.place);
        const box = canvasBox(place, screen.stage);
        const left = (screen.stage.left + box.left) * screen.ratio;
        const top = (screen.stage.top + box.top) * screen.ratio;
        assert.ok(Math.abs(left - Math.round(left)) < 1e-9, screen.name + ': left ' + left);
        assert.ok(Math.abs(top - Math.round(top)) < 1e-9, screen.name + ': top ' + top);
        // No further than half a device pixel from where the program put it.
        assert.ok(Math.abs(box.left * screen.ratio - place.x) <= 0.5 + 1e-9, screen.name);
        assert.ok(Math.abs(box.top * screen.ratio - place.y) <= 0.5 + 1e-9, screen.name);
        assert.equal(box.width * screen.ratio, place.width, screen.name);
        assert.equal(box.height * screen.ratio, place.height, screen.name);
    }
});

test('the picture is exact when the browser need not scale #picture', function () {
    assert.equal(isExact({width: 960, height: 720, enlargedWidth: 960, enlargedHeight: 720}), true);
    assert.equal(isExact({width: 1077, height: 808, enlargedWidth: 960, enlargedHeight: 800}), false);
    assert.equal(isExact({width: 960, height: 721, enlargedWidth: 960, enlargedHeight: 720}), false);
});
