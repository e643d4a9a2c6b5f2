// web_clock.h -- the page's clocks, which stand still while the page is hidden or paused, and
// sleeping by yielding to the browser
#pragma once

// Starts the clocks at 0; from then on, time while the page is hidden or paused does not count.
void startWebClock();
// Seconds since startWebClock, the hidden and paused stretches left out.
double webClockSeconds();
// The browser's local time of day, in seconds since midnight, at clock 0.
double webTimeOfDayAtStart();
// Gives the page back to the browser until the clock reaches `when`, or, with `untilInput`,
// until webInputCame too: the program is suspended (Asyncify) and resumed from the timer
// that ends the sleep, from a display refresh after its time, or from a message, on which
// short waits are not clamped as nested timers are. While the page is hidden or paused the
// clock does not move and the program stays asleep.
void webSleepUntil(double when, bool untilInput = false);
// Input has come for the program: a sleep until input ends.
void webInputCame();
// Freezes the clocks and the program until webResume; the page shows that it is paused.
void webPause();
void webResume();
bool webPaused();
