// fades.h -- gradual changes of the colour table, one step at each vertical retrace
//
// A fade of n steps takes n retraces: each step is worked out first, then the routine waits
// for the start of a retrace and writes the registers while nothing is drawn. The present
// colours are read from the registers when a fade starts, so a fade goes from whatever the
// screen shows. After the last step the registers hold the target exactly (for targets of 0
// to 63). A step count below 1 is raised to 1, and reversed range bounds are swapped, in the
// caller's variables. An entry number of a range outside 0 to 255 raises "Subscript out of
// range" before the first step; a target string shorter than 768 bytes raises "Illegal
// function call" before any register is written.
//
// The two stepwise routines do not wait: they move a range one unit per call and leave the
// pacing to their caller. Each counts its calls in the program's PaletteModule; every 64th
// call only resets its counter, so any 64 calls in a row make 63 unit steps, enough to go from
// any colour to any other.
#pragma once

#include <cstdint>

#include "palette/palette.h"

struct Machine;

// What the palette module keeps for the program's whole life: the stepwise routines' call
// counters, each routine its own. The program makes one and hands it to every stepwise call,
// so that all of them count on the one pair; it cannot be copied.
struct PaletteModule {
    PaletteModule() = default;
    PaletteModule(const PaletteModule&) = delete;
    PaletteModule& operator=(const PaletteModule&) = delete;

    int16_t toColorStepCounter = 0;
    int16_t toPaletteStepCounter = 0;
};

// Fades every entry to one colour.
void fadeToColor(Machine& pc, int16_t& red, int16_t& green, int16_t& blue, int16_t& steps);
// Fades the entries low to high to one colour; the others stay as they are.
void fadeRangeToColor(Machine& pc, int16_t& low, int16_t& high, int16_t& red, int16_t& green,
                      int16_t& blue, int16_t& steps);
// Fades every entry to the matching entry of `target`.
void fadeToPalette(Machine& pc, const PaletteString& target, int16_t& steps);
// Fades the entries low to high to the matching entries of `target`; the rest of `target` is
// not looked at and the other entries stay as they are.
void fadeRangeToPalette(Machine& pc, int16_t& low, int16_t& high, const PaletteString& target,
                        int16_t& steps);

// Fades every entry to its negative (each component c to 63 - c) over `steps` retraces,
// raised to 1 in the caller's variable like every fade's count. The negative is found by
// inverting the registers, reading them and inverting them back, so the screen shows it for
// a moment before the fade begins.
void fadeToNegative(Machine& pc, int16_t& steps);
// The same for the entries low to high. With low above high the inversions visit no entry,
// so the fade over the swapped range changes nothing yet still takes its retraces.
void fadeRangeToNegative(Machine& pc, int16_t& low, int16_t& high, int16_t& steps);

// Moves each component of the entries low to high one unit towards the colour, without
// waiting. Reversed bounds are swapped on every call, also on a call that only resets the
// count. Entry numbers reach the index ports as their low 8 bits, so none is refused.
void stepRangeToColor(Machine& pc, PaletteModule& palette, int16_t& low, int16_t& high,
                      int16_t& red, int16_t& green, int16_t& blue);
// Moves each component of the entries low to high one unit towards the matching entry of
// `target`, without waiting. A call that only resets the count leaves reversed bounds as they
// are; the next acting call swaps them. A short target raises "Illegal function call" once the
// count has moved; an entry number outside 0 to 255 raises "Subscript out of range" after the
// entries before it have taken their step.
void stepRangeToPalette(Machine& pc, PaletteModule& palette, int16_t& low, int16_t& high,
                        const PaletteString& target);
