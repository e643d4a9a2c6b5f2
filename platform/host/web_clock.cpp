// web_clock.cpp -- performance.now() less the hidden time; sleeps on timers handed over by messages
#include "platform/host/web_clock.h"

#include <emscripten.h>

// The bodies are JavaScript.
// clang-format off

// One sleep has one waker at a time (a timer, then a message, or a message alone), so no
// second chain of wake-ups can start; while the page is hidden it has none, and showing the
// page wakes it.
EM_JS(void, jsStartClock, (), {
    const clock = {origin : performance.now(), hidden : 0, hiddenSince : -1, sleep : null};
    clock.now = function() {
        const at = clock.hiddenSince >= 0 ? clock.hiddenSince : performance.now();
        return (at - clock.origin - clock.hidden) / 1000;
    };
    const channel = new MessageChannel();
    clock.post = function() { channel.port2.postMessage(0); };
    channel.port1.onmessage = function() {
        const sleep = clock.sleep;
        if (sleep) {
            sleep.waiting = false;
            sleep.step();
        }
    };
    const showOrHide = function() {
        if (document.hidden && clock.hiddenSince < 0)
            clock.hiddenSince = performance.now();
        if (!document.hidden && clock.hiddenSince >= 0) {
            clock.hidden += performance.now() - clock.hiddenSince;
            clock.hiddenSince = -1;
            if (clock.sleep && !clock.sleep.waiting)
                clock.sleep.step();
        }
    };
    document.addEventListener('visibilitychange', showOrHide);
    showOrHide();
    Module.skywardClock = clock;
});

EM_JS(double, jsClockSeconds, (), { return Module.skywardClock.now(); });

EM_JS(double, jsTimeOfDayAtStart, (), {
    const now = new Date();
    const seconds = ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) +
                    now.getMilliseconds() / 1000;
    return seconds - Module.skywardClock.now();
});

// A timer to the whole millisecond at or after the wake-up, handing over through a message:
// set from a message handler, it is never nested, so the browser does not clamp it to 4 ms.
// Waiting out the last millisecond on messages instead would keep the page busy for it.
EM_JS(void, jsSleepUntil, (double when), {
    Asyncify.handleSleep(function(wakeUp) {
        const clock = Module.skywardClock;
        const sleep = {waiting : false};
        sleep.step = function() {
            if (clock.hiddenSince >= 0)
                return;
            const left = (when - clock.now()) * 1000;
            if (left <= 0) {
                clock.sleep = null;
                wakeUp();
                return;
            }
            sleep.waiting = true;
            setTimeout(clock.post, Math.ceil(left));
        };
        clock.sleep = sleep;
        sleep.waiting = true;
        clock.post();
    });
});

// clang-format on

void startWebClock() {
    jsStartClock();
}

double webClockSeconds() {
    return jsClockSeconds();
}

double webTimeOfDayAtStart() {
    return jsTimeOfDayAtStart();
}

void webSleepUntil(double when) {
    jsSleepUntil(when);
}
