// elements.js -- the page's elements that several of its parts look at
export const byId = document.getElementById.bind(document);
// Over the title until the first key or tap; the loading bar and troubles before that.
export const startLayer = byId('start');
export const startText = byId('start-text');
// Over the last picture at the program's end: Play again, Submit score, watching.
export const ending = byId('ending');
export const playAgain = byId('play-again');
