// board_tab.js -- on a small screen the board is a tab over the picture, opened by its button
export const boardButton = document.getElementById('board-button');

export function showBoardTab(open) {
    document.body.classList.toggle('board-open', open);
    boardButton.setAttribute('aria-expanded', String(open));
}

export function boardTabOpen() {
    return document.body.classList.contains('board-open');
}
