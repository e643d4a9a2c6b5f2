// fades.cpp -- retrace-paced fades over float tables, and the two stepwise fades
#include "palette/fades.h"

#include <array>
#include <cmath>
#include <utility>

#include "platform/fatal.h"
#include "platform/framebuffer.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

// Timed fades read the registers into a float table, work out one increment per component, then
// repeat add, wait for the retrace, and write until the steps are used up. The public fade
// routines differ in how they build the target and span before handing both to fade. The negative
// fades get their target by inverting registers for a moment and then go through the palette
// fades. The stepwise routines keep no colour table between calls: their progress lives in the
// registers, and only a call count stays in PaletteModule.
constexpr int componentsPerEntry = 3;
// A stepwise fade's count runs 1 to 63 on the calls that act; the call after resets it.
constexpr int16_t actingCallsPerRound = 63;

// One row per entry (red, green, blue), always all 256 rows, also for a range.
template <typename Component>
using EntryTable = std::array<std::array<Component, componentsPerEntry>, paletteEntries>;
using FadeTable = EntryTable<float>;

// Both bounds are inclusive, and the defaults cover entries 0 to 255.
struct FadeSpan {
    int low = 0;
    int high = paletteEntries - 1;
    // A whole-table fade writes the index once per step and streams every component.
    bool wholeTable = true;
};

// Even a range of 0 to 255 made here is written with an index before each entry, since wholeTable
// is false.
FadeSpan rangeSpan(int16_t low, int16_t high) {
    return {low, high, false};
}

void sortBounds(int16_t& low, int16_t& high) {
    if (low > high)
        std::swap(low, high);
}

// Keeps the division in incrementsTowards away from zero and makes fade run at least one step.
void raiseSteps(int16_t& steps) {
    if (steps < 1)
        steps = 1;
}

// The row of `entry` in a 256-row table.
int tableRow(Machine& pc, int entry) {
    if (entry < 0 || entry >= paletteEntries)
        fatalError(pc, "Subscript out of range");
    return entry;
}

// The string must hold at least 768 bytes, as the indexing is unchecked; entry 5 comes from bytes
// 15, 16 and 17. The cast through uint8_t keeps bytes above 127 positive where char is signed.
template <typename Component>
EntryTable<Component> tableFrom(const PaletteString& palette) {
    EntryTable<Component> table{};
    for (int entry = 0; entry < paletteEntries; ++entry) {
        for (int c = 0; c < componentsPerEntry; ++c) {
            table[entry][c] = Component(uint8_t(palette[size_t(entry * componentsPerEntry + c)]));
        }
    }
    return table;
}

// The length test has to come before the conversion, which reads all 768 bytes even when only a
// range will be faded.
template <typename Component>
EntryTable<Component> targetTableFrom(Machine& pc, const PaletteString& target) {
    if (target.size() < size_t(paletteStringBytes))
        fatalError(pc, "Illegal function call");
    return tableFrom<Component>(target);
}

FadeTable presentColours(Machine& pc) {
    PaletteString present;
    getPalette(pc, present);
    return tableFrom<float>(present);
}

FadeTable oneColour(int16_t red, int16_t green, int16_t blue) {
    FadeTable table{};
    table.fill({float(red), float(green), float(blue)});
    return table;
}

// Rows outside the span keep increments of zero. Every entry of the span passes through tableRow
// here, before the first step, and fade and writeSpan rely on that when they index their tables
// unchecked.
FadeTable incrementsTowards(Machine& pc, const FadeTable& current, const FadeTable& target,
                            FadeSpan span, int16_t steps) {
    FadeTable increments{};
    for (int entry = span.low; entry <= span.high; ++entry) {
        const int row = tableRow(pc, entry);
        for (int c = 0; c < componentsPerEntry; ++c) {
            const float difference = float(double(target[row][c]) - double(current[row][c]));
            increments[row][c] = float(double(difference) / double(steps));
        }
    }
    return increments;
}

int rounded(float component) {
    return int(std::nearbyint(double(component)));
}

void writeComponents(Machine& pc, const std::array<float, componentsPerEntry>& colour) {
    for (float component : colour)
        outPort(pc, dacDataPort, rounded(component));
}

// The DAC moves on to the next entry after three data writes, so one index write is enough for the
// whole table. A range sets the index again for each entry.
void writeSpan(Machine& pc, const FadeTable& current, FadeSpan span) {
    if (span.wholeTable)
        outPort(pc, dacWriteIndexPort, 0);
    for (int entry = span.low; entry <= span.high; ++entry) {
        if (!span.wholeTable)
            outPort(pc, dacWriteIndexPort, entry);
        writeComponents(pc, current[entry]);
    }
}

// Steps `current` towards `target` over the span, one step per retrace. The sums are done
// before the wait so that only conversions and port writes follow the retrace's start.
void fade(Machine& pc, FadeTable current, const FadeTable& target, FadeSpan span, int16_t steps) {
    // `current` is the fade's own copy and keeps the fractions between steps; only the written
    // values are rounded. From 10 to 63 in 4 steps the increment is 13.25, the sums are 23.25,
    // 36.5, 49.75 and 63, and the registers get 23, 36, 50 and 63.
    const FadeTable increments = incrementsTowards(pc, current, target, span, steps);
    for (int step = 0; step < steps; ++step) {
        for (int entry = span.low; entry <= span.high; ++entry) {
            for (int c = 0; c < componentsPerEntry; ++c) {
                current[entry][c] = float(double(current[entry][c]) + double(increments[entry][c]));
            }
        }
        waitRetrace(pc);
        writeSpan(pc, current, span);
    }
}

// Counts a stepwise call; false on the call that only resets the count.
bool countActingCall(int16_t& counter) {
    // A counter of 62 becomes 63 and the call acts; the next call reaches 64, puts it back to 0
    // and does nothing else.
    if (++counter > actingCallsPerRound) {
        counter = 0;
        return false;
    }
    return true;
}

// A value already at its goal stays there, so a component that arrives early waits for the others
// without overshooting.
int16_t unitTowards(int16_t value, int16_t goal) {
    if (goal > value)
        return int16_t(value + 1);
    if (goal < value)
        return int16_t(value - 1);
    return value;
}

// Starts from what the registers hold now, so a colour changed between calls is simply picked up.
// With a goal of (12, 20, 0), an entry at (10, 20, 63) becomes (11, 20, 62).
void stepEntryTowards(Machine& pc, int entry, const std::array<int16_t, componentsPerEntry>& goal) {
    int16_t index = int16_t(entry);
    int16_t red = 0, green = 0, blue = 0;
    getPaletteEntry(pc, index, red, green, blue);
    red = unitTowards(red, goal[0]);
    green = unitTowards(green, goal[1]);
    blue = unitTowards(blue, goal[2]);
    setPaletteEntry(pc, index, red, green, blue);
}

// Inverting twice restores the registers, as 63 - (63 - c) is c. Entries outside the range appear
// in the result with their present colours.
PaletteString negativeOfRange(Machine& pc, int16_t& low, int16_t& high) {
    invertPaletteRange(pc, low, high);
    PaletteString negative;
    getPalette(pc, negative);
    invertPaletteRange(pc, low, high);
    return negative;
}

}  // namespace

void fadeToColor(Machine& pc, int16_t& red, int16_t& green, int16_t& blue, int16_t& steps) {
    const FadeTable current = presentColours(pc);
    raiseSteps(steps);
    fade(pc, current, oneColour(red, green, blue), FadeSpan{}, steps);
}

void fadeRangeToColor(Machine& pc, int16_t& low, int16_t& high, int16_t& red, int16_t& green,
                      int16_t& blue, int16_t& steps) {
    const FadeTable current = presentColours(pc);
    raiseSteps(steps);
    // The bounds must be sorted before rangeSpan copies them, or the loops over a reversed range
    // would visit no entry.
    sortBounds(low, high);
    fade(pc, current, oneColour(red, green, blue), rangeSpan(low, high), steps);
}

void fadeToPalette(Machine& pc, const PaletteString& target, int16_t& steps) {
    const FadeTable current = presentColours(pc);
    // The target is checked before the step count is raised, so a short string is refused with the
    // caller's count unchanged.
    const FadeTable goal = targetTableFrom<float>(pc, target);
    raiseSteps(steps);
    fade(pc, current, goal, FadeSpan{}, steps);
}

void fadeRangeToPalette(Machine& pc, int16_t& low, int16_t& high, const PaletteString& target,
                        int16_t& steps) {
    const FadeTable current = presentColours(pc);
    const FadeTable goal = targetTableFrom<float>(pc, target);
    raiseSteps(steps);
    sortBounds(low, high);
    fade(pc, current, goal, rangeSpan(low, high), steps);
}

void fadeToNegative(Machine& pc, int16_t& steps) {
    int16_t low = 0, high = paletteEntries - 1;
    const PaletteString negative = negativeOfRange(pc, low, high);
    fadeToPalette(pc, negative, steps);
}

void fadeRangeToNegative(Machine& pc, int16_t& low, int16_t& high, int16_t& steps) {
    // The bounds go in as the caller gave them; the sorting happens later, in fadeRangeToPalette.
    const PaletteString negative = negativeOfRange(pc, low, high);
    fadeRangeToPalette(pc, low, high, negative, steps);
}

void stepRangeToColor(Machine& pc, PaletteModule& palette, int16_t& low, int16_t& high,
                      int16_t& red, int16_t& green, int16_t& blue) {
    sortBounds(low, high);
    if (!countActingCall(palette.toColorStepCounter))
        return;
    for (int entry = low; entry <= high; ++entry)
        stepEntryTowards(pc, entry, {red, green, blue});
}

void stepRangeToPalette(Machine& pc, PaletteModule& palette, int16_t& low, int16_t& high,
                        const PaletteString& target) {
    if (!countActingCall(palette.toPaletteStepCounter))
        return;
    // Built afresh on each acting call, so the target may change between calls; a call that only
    // resets the count never looks at it.
    const EntryTable<int16_t> goal = targetTableFrom<int16_t>(pc, target);
    sortBounds(low, high);
    for (int entry = low; entry <= high; ++entry) {
        stepEntryTowards(pc, entry, goal[tableRow(pc, entry)]);
    }
}
