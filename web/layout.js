// layout.js -- the arithmetic of the picture's place on the page

// Where a canvas of `place` (device pixels at place.ratio) goes in CSS pixels of #stage, whose
// box is `box`: on whole device pixels of the page, wherever #stage begins.
export function canvasBox(place, box) {
    const ratio = place.ratio;
    return {
        left: Math.round((box.left + place.x / ratio) * ratio) / ratio - box.left,
        top: Math.round((box.top + place.y / ratio) * ratio) / ratio - box.top,
        width: place.width / ratio,
        height: place.height / ratio,
    };
}

// Whether #picture's pixels are the screen's own, unscaled by the browser.
export function isExact(place) {
    return place.enlargedWidth == place.width && place.enlargedHeight == place.height;
}
