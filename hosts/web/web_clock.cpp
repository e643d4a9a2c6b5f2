// web_clock.cpp -- performance.now() less the stretches that do not count; sleeps on timers
#include "hosts/web/web_clock.h"

#include <emscripten.h>

// The bodies are JavaScript.
// clang-format off

// A sleep has at most one timer, and ends when that fires after its time, at a display refresh
// after its time, or on the message after its input; while the clock stands still (the page
// hidden or paused) it has none, and the clock's going on steps it again.
EM_JS(void, jsStartClock, (), {
    const clock = {origin : performance.now(), still : 0, stillSince : -1, hidden : false,
                   paused : false, sleep : null};
    // The clock at performance.now() reading `at`, standing where it stood while still.
    clock.at = function(at) {
        if (clock.stillSince >= 0)
            at = Math.min(at, clock.stillSince);
        return (at - clock.origin - clock.still) / 1000;
    };
    clock.now = function() { return clock.at(performance.now()); };
    // When the frame made now was due: at the time the sleep that just ended was for, the
    // first frame after it; else now.
    clock.wokeFor = null;
    clock.frameDue = function() {
        const now = clock.now();
        const due = clock.wokeFor === null ? now : Math.min(clock.wokeFor, now);
        clock.wokeFor = null;
        return due;
    };
    const channel = new MessageChannel();
    clock.post = function() { channel.port2.postMessage(0); };
    channel.port1.onmessage = function() {
        if (clock.sleep)
            clock.sleep.step(true);
    };
    clock.update = function() {
        const still = clock.hidden || clock.paused;
        if (still && clock.stillSince < 0)
            clock.stillSince = performance.now();
        if (!still && clock.stillSince >= 0) {
            clock.still += performance.now() - clock.stillSince;
            clock.stillSince = -1;
            clock.post();
        }
        if (Module.skywardAudio)
            Module.skywardAudio.hold(still);
    };
    // At a display refresh of timestamp `time`: a sleep due by then ends now, so that the
    // frame it waited for is made before the refresh shows the newest one, whatever a timer's
    // lateness; one due after it is left to its timer, for the next refresh.
    clock.runDue = function(time) {
        const sleep = clock.sleep;
        if (sleep && clock.stillSince < 0 && clock.at(time) >= sleep.when)
            sleep.step();
    };
    clock.pause = function(paused) {
        if (clock.paused == paused)
            return;
        clock.paused = paused;
        Module.paused = paused;
        clock.update();
        if (Module.showPaused)
            Module.showPaused(paused);
    };
    document.addEventListener('visibilitychange', function() {
        clock.hidden = document.hidden;
        clock.update();
    });
    clock.hidden = document.hidden;
    clock.update();
    Module.skywardClock = clock;
});

EM_JS(double, jsClockSeconds, (), { return Module.skywardClock.now(); });

EM_JS(double, jsTimeOfDayAtStart, (), {
    const now = new Date();
    const seconds = ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) +
                    now.getMilliseconds() / 1000;
    return seconds - Module.skywardClock.now();
});

// A timer to the whole millisecond at or after the wake-up, which resumes the program itself:
// one task a frame. Browsers stretch a timer nested in other timers to 4 ms, so a shorter one
// is set from a message handler, where it is never nested. Waiting out the last millisecond
// on messages instead would keep the page busy for it. The program is unwinding while the
// sleep begins, so a sleep that ends at once ends on a message.
EM_JS(void, jsSleepUntil, (double when, bool untilInput), {
    Asyncify.handleSleep(function(wakeUp) {
        const clock = Module.skywardClock;
        const nestedTimerFloor = 4;
        const longestTimer = 0x7FFFFFFF;
        const sleep = {when : when, untilInput : untilInput, inputCame : false, timer : 0};
        // Milliseconds to go; 0 once the sleep is over.
        sleep.left = function() {
            return sleep.inputCame ? 0 : Math.max(0, (when - clock.now()) * 1000);
        };
        sleep.step = function(unnested) {
            clearTimeout(sleep.timer);
            if (clock.stillSince >= 0)
                return;
            const left = sleep.left();
            if (left == 0) {
                clock.sleep = null;
                clock.wokeFor = sleep.inputCame ? null : when;
                wakeUp();
                return;
            }
            // Past a timer's longest delay (an endless wait for input) there is none.
            if (left > longestTimer)
                return;
            if (left >= nestedTimerFloor || unnested)
                sleep.timer = setTimeout(sleep.step, Math.ceil(left));
            else
                clock.post();
        };
        clock.sleep = sleep;
        if (clock.stillSince < 0 && sleep.left() >= nestedTimerFloor)
            sleep.step(false);
        else
            clock.post();
    });
});

EM_JS(void, jsInputCame, (), {
    const sleep = Module.skywardClock.sleep;
    if (sleep && sleep.untilInput && !sleep.inputCame) {
        sleep.inputCame = true;
        Module.skywardClock.post();
    }
});

EM_JS(void, jsPause, (bool paused), { Module.skywardClock.pause(!!paused); });
EM_JS(bool, jsPaused, (), { return Module.skywardClock.paused; });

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

void webSleepUntil(double when, bool untilInput) {
    jsSleepUntil(when, untilInput);
}

void webInputCame() {
    jsInputCame();
}

void webPause() {
    jsPause(true);
}

void webResume() {
    jsPause(false);
}

bool webPaused() {
    return jsPaused();
}
