// install.js -- the page as an app: its manifest, a worker that keeps its files so that it
// plays with no network and takes a new version for the next start; fullscreen turns a phone
// to landscape.
'use strict';

(function () {
    // Browsers that cannot lock the orientation (desktops, most tablets) say so; the game is
    // as playable upright.
    function lockLandscape() {
        if (!document.fullscreenElement || !screen.orientation)
            return;
        Promise.resolve()
            .then(function () { return screen.orientation.lock('landscape'); })
            .catch(function () {});
    }

    // Each start looks for a new version, which the worker fetches while the game plays; the
    // next start is the new one's.
    function lookForUpdate(registration) {
        if (navigator.serviceWorker.controller)
            return registration.update();
    }

    function registerWorker() {
        navigator.serviceWorker.register('sw.js').then(lookForUpdate).catch(function () {
            // With no worker file, where the browser refuses one, or with no network to look
            // for a new version, the page plays as it is.
        });
    }

    // The manifest and the home screen's icon are named only now: fetched with the game's own
    // files, they would slow its first start for a choice the player makes later.
    function linkHead(relation, address) {
        const link = document.createElement('link');
        link.rel = relation;
        link.href = address;
        document.head.appendChild(link);
    }

    linkHead('manifest', 'manifest.webmanifest');
    linkHead('apple-touch-icon', 'apple-touch-icon.png');
    document.addEventListener('fullscreenchange', lockLandscape);
    // The page loads this once the title is shown, after its own files, so that the worker's
    // copies do not slow the first start.
    if ('serviceWorker' in navigator && document.readyState == 'complete')
        registerWorker();
    else if ('serviceWorker' in navigator)
        window.addEventListener('load', registerWorker);
})();
