// picture.js -- the picture: the program's #screen, never shown, enlarged onto #picture, which the
// browser scales to the place the program fitted it to in #stage (web_video.h)
import {Module, on} from './bridge.js';
import {canvasBox, isExact} from './layout.js';

const stage = document.getElementById('stage');
const picture = document.getElementById('picture');
const screen = document.getElementById('screen');
// The program's video and where it last placed the picture, once it has.
let fittedVideo = 0;
let place = null;

function placeCanvas(canvas) {
    const box = canvasBox(place, stage.getBoundingClientRect());
    canvas.style.left = box.left + 'px';
    canvas.style.top = box.top + 'px';
    canvas.style.width = box.width + 'px';
    canvas.style.height = box.height + 'px';
}

// Drawn at the display's refresh, so it goes to the display at once rather than through
// the page's own compositing, which costs a copy of the large #picture every frame.
const pictureContext = picture.getContext('2d', {alpha: false, desynchronized: true});

export function showFrame() {
    if (!place)
        return;
    pictureContext.imageSmoothingEnabled = false;
    pictureContext.drawImage(screen, 0, 0, picture.width, picture.height);
}

on('placePicture', function (video, newPlace) {
    fittedVideo = video;
    place = newPlace;
    if (picture.width != place.enlargedWidth || picture.height != place.enlargedHeight) {
        picture.width = place.enlargedWidth;
        picture.height = place.enlargedHeight;
    }
    picture.classList.toggle('exact', isExact(place));
    placeCanvas(picture);
    picture.hidden = false;
    showFrame();
});

new ResizeObserver(function () {
    if (fittedVideo)
        Module._skywardFitPicture(fittedVideo);
}).observe(stage);

// #screen, which the program draws on.
export const programCanvas = screen;
