// web_bridge.cpp -- the program's side of the bridge to the page (web/bridge.js)
#include "hosts/web/web_bridge.h"

#include <emscripten.h>

// The bodies are JavaScript.
// clang-format off

EM_JS(int, jsOfferPlayAgain, (int status), {
    return Asyncify.handleSleep(function(wakeUp) { Module.offerPlayAgain(status, wakeUp); });
});

EM_JS(void, jsReplayStarted, (double first, double last), {
    Module.replayStarted(first, last);
});

// UTF8ToString copies the text into a JavaScript string during the call, so `message` need not
// outlive it.
EM_JS(void, jsReplayEnded, (int status, const char* message), {
    Module.replayEnded(status, UTF8ToString(message));
});

// Unwinds the program's stack until the page calls `wakeUp`; the number handed to `wakeUp` becomes
// the int returned here.
EM_JS(int, jsGameStarting, (), {
    return Asyncify.handleSleep(function(wakeUp) { Module.gameStarting(wakeUp); });
});

EM_JS(void, jsRecordingStarted, (const char* path), {
    Module.recordingStarted(UTF8ToString(path));
});

// The pointer reaches the page as a plain number that keeps nothing alive, so null must follow
// before the machine goes.
EM_JS(void, jsShowMachine, (Machine* pc), { Module.runningMachine = pc; });
EM_JS(void, jsShowGame, (Game* game), { Module.runningGame = game; });

EM_JS(void, jsAnswer, (const char* text), { Module.answer = UTF8ToString(text); });

EM_JS(void, jsPlacePicture, (const WebVideo* video, int x, int y, int width, int height,
                             int enlargedWidth, int enlargedHeight, double ratio), {
    Module.placePicture(video, {x : x, y : y, width : width, height : height,
                                enlargedWidth : enlargedWidth, enlargedHeight : enlargedHeight,
                                ratio : ratio});
});

// Reading clears the flag, so one press answers true once; `!!` makes a flag the page never set
// false.
EM_JS(bool, jsStartTookPadPress, (), {
    const took = !!Module.startTookPadPress;
    Module.startTookPadPress = false;
    return took;
});

// clang-format on
