// fades_test.cpp -- the retrace-paced fades, watched retrace by retrace, and the stepwise fades
#include "palette/fades.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/palette_test_support.h"

namespace {

using testing::HasSubstr;
using Table = RegisterTable;

// Registers in which neighbouring entries and components all differ.
uint8_t patternByte(int k) {
    // Since 7 and 64 share no factor, values repeat only every 64 bytes: bytes 0 to 3 hold 3, 10,
    // 17 and 24. A write that lands one component or one entry off therefore shows up in a
    // comparison.
    return uint8_t((k * 7 + 3) % 64);
}
// A target unlike the pattern everywhere.
uint8_t targetByte(int k) {
    return uint8_t((k * 5 + 1) % 64);
}

// Builds all 768 register bytes, three components for each of 256 entries, from a function of the
// byte index. Expected results are built the same way as starting states, so whole tables can be
// compared at once.
Table tableOf(const std::function<uint8_t(int)>& byte) {
    Table table{};
    for (int k = 0; k < 768; ++k)
        table[k] = byte(k);
    return table;
}

// The same bytes as tableOf(targetByte), but in the string form the palette fades take. After a
// whole fade the registers can be compared with targetByte directly.
PaletteString targetString() {
    const Table table = tableOf(targetByte);
    return PaletteString(table.begin(), table.end());
}

// Takes a register byte index, not an entry number, and both bounds count as inside: 10 to 20
// covers bytes 30 to 62. Reversed bounds contain nothing, so callers pass them in order.
bool inEntries(int k, int low, int high) {
    return k / 3 >= low && k / 3 <= high;
}

// Gives each test its own machine, clock, watching host and stepwise counters. Timed tests call
// watch() at the moment a fade is about to start, then compare what the host saw with retrace
// times computed from there.
class FadeTest : public testing::Test {
  protected:
    // Declared before pc because the machine is built on a reference to it; members are
    // constructed in this order and destroyed in reverse.
    WatchingHost host;
    Machine pc{host};
    PaletteModule palette;
    double start = 0;

    // Tests also call this in mid-test to restore the pattern. It does not rebuild the machine, so
    // the clock runs on and the counters in palette keep their state; watch() comes last so that
    // the setup is not part of what was seen.
    void SetUp() override {
        setDisplayMode(pc, Mode320x200x256);
        pc.vga.dac = tableOf(patternByte);
        watch();
    }

    // From here on: the time a fade starts at and the registers it shows.
    void watch() {
        host.forget();
        start = machineTime(pc);
    }

    // The time of the n-th retrace start after watch().
    double afterRetraces(int n) const {
        // Retraces are counted from 1, so n = 1 adds no whole period to the first retrace after
        // start.
        return nextRetraceStart(pc.vga, start) + (n - 1) * refreshPeriod(pc.vga);
    }

    // Each value register byte k showed since watch(), repeats left out, ending with its
    // present value.
    std::vector<int> shownValues(int k) const {
        // For a fade from 0 to 63 in two steps this gives 0, 32, 63. Collapsing repeats makes the
        // list independent of how many times the host looked between two changes.
        std::vector<int> values;
        auto add = [&](int value) {
            if (values.empty() || values.back() != value)
                values.push_back(value);
        };
        for (const Table& dac : host.seen)
            add(dac[k]);
        // The last write may come after the host's last look, so the live register closes the
        // list.
        add(pc.vga.dac[k]);
        return values;
    }

    // The value register byte k held after each of the first n retraces since watch(): what
    // the screen showed between that retrace and the next, and at the end after the last.
    // -1 for a refresh in which the screen was not seen, or showed more than one value.
    std::vector<int> valuesAfterRetraces(int k, int n) const {
        // Keeps looks taken at the very moment of a retrace out of both neighbouring intervals,
        // where rounding of the times would decide which side they fall on.
        constexpr double margin = 1e-6;
        std::vector<int> values;
        // Covers the n - 1 intervals that have a retrace at both ends. The n-th value has no
        // closing retrace yet and is read from the register below; with n = 1 the loop does not
        // run at all.
        for (int retrace = 1; retrace < n; ++retrace) {
            const double from = afterRetraces(retrace) + margin;
            const double to = afterRetraces(retrace + 1) - margin;
            int value = -1;
            bool steady = true;
            for (size_t at = 0; at < host.seen.size(); ++at) {
                if (host.seenAt[at] <= from || host.seenAt[at] >= to)
                    continue;
                // A negative value means nothing has been seen in this interval yet, so the first
                // look cannot break steadiness. Once two looks differ, steady stays false for the
                // rest of the interval.
                steady = steady && (value < 0 || value == host.seen[at][k]);
                value = host.seen[at][k];
            }
            // With no look in the interval, value is still -1 and is pushed as such, so a skipped
            // refresh fails the comparison instead of passing unnoticed.
            values.push_back(steady ? value : -1);
        }
        values.push_back(pc.vga.dac[k]);
        return values;
    }

    // Writes the registers directly, without the fade code and without moving the clock, so a test
    // can place an entry at a known distance from its target.
    void setEntry(int entry, std::array<uint8_t, 3> colour) {
        std::copy(colour.begin(), colour.end(), pc.vga.dac.begin() + entry * 3);
    }
    std::array<uint8_t, 3> entry(int entry) const {
        return {pc.vga.dac[entry * 3], pc.vga.dac[entry * 3 + 1], pc.vga.dac[entry * 3 + 2]};
    }
};

// Every step adds a 32-bit increment to a 32-bit sum and writes it rounded to even. Where
// doubles would round the other way the case says which part must stay 32-bit.
TEST_F(FadeTest, EachStepIsWrittenAtItsOwnRetrace) {
    struct Case {
        uint8_t from;
        int16_t to, steps;
        std::vector<int> written;  // at each retrace in turn
    };
    // The first row adds 31.5 per step: 31.5 is written as 32, the even neighbour, then 63. The
    // second adds -2.5, giving 7.5, 5, 2.5 and 0, written as 8, 5, 2 and 0, so ties go up or down
    // depending on which neighbour is even.
    const Case cases[] = {
        {0, 63, 2, {32, 63}},
        {10, 0, 4, {8, 5, 2, 0}},
        {63, 0, 3, {42, 21, 0}},
        {0, 63, 5, {13, 25, 38, 50, 63}},
        // Step 10 is 0.50000006; all in doubles it would be 0.49999999999999994.
        {0, 1, 20, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        // The increment: 5 / 6 kept as a float makes step 3 3.4999998, as a double 3.5.
        {1, 6, 6, {2, 3, 3, 4, 5, 6}},
        // The sums: step 3 is 1.4999999, the same increments summed in doubles 1.5000000149.
        {1, 2, 6, {1, 1, 1, 2, 2, 2}},
        {6, 1, 6, {5, 4, 3, 3, 2, 1}},
    };
    // Both routines are held to the same written values, so the whole-table fade and the range
    // fade cannot drift apart in their arithmetic.
    enum Kind { WholeTable, Range };
    for (const Case& c : cases) {
        for (Kind kind : {WholeTable, Range}) {
            SCOPED_TRACE(testing::Message() << int(c.from) << " to " << c.to << " in " << c.steps
                                            << (kind == WholeTable ? ", whole" : ", range"));
            pc.vga.dac.fill(c.from);
            watch();
            // Declared afresh for each run because fades take these by reference and can write
            // back to them, as the tests on step counts and reversed bounds show.
            int16_t red = c.to, green = c.to, blue = c.to, steps = c.steps;
            int16_t low = 100, high = 101;
            if (kind == WholeTable) {
                fadeToColor(pc, red, green, blue, steps);
            } else {
                fadeRangeToColor(pc, low, high, red, green, blue, steps);
            }
            // Byte 300 is the red of entry 100 and byte 305 the blue of entry 101, so the two
            // checks touch both ends of the range and the first and last component.
            EXPECT_EQ(valuesAfterRetraces(100 * 3, c.steps), c.written);
            EXPECT_EQ(valuesAfterRetraces(101 * 3 + 2, c.steps), c.written);
            EXPECT_EQ(shownValues(100 * 3).front(), c.from) << "before the first retrace";
            // The fade returns at the start of its last retrace, neither before it nor one refresh
            // later.
            EXPECT_NEAR(machineTime(pc), afterRetraces(c.steps), 1e-9);
        }
    }
}

// Pairs a fade call with its expected outcome for one register byte, so one test body can cover
// all six routines. The step count goes by reference to let the test see what the routine leaves
// in it.
struct FadeCase {
    const char* name;
    std::function<void(Machine&, int16_t& steps)> run;
    // What register byte k holds at the end, from the pattern it started with.
    std::function<uint8_t(int k)> result;
};

std::vector<FadeCase> everyFade() {
    // Captured by value in the lambdas below, since they are called after this function has
    // returned.
    const PaletteString target = targetString();
    // Gives 1, 2, 3 for red, green and blue, matching the arguments passed to the two colour
    // fades.
    auto colour = [](int k) { return uint8_t(k % 3 + 1); };
    // Each component is mirrored in the range 0 to 63: byte 0 starts at 3 and ends at 60.
    auto negative = [](int k) { return uint8_t(63 - patternByte(k)); };
    return {
        {"fadeToColor",
         [](Machine& pc, int16_t& steps) {
             int16_t red = 1, green = 2, blue = 3;
             fadeToColor(pc, red, green, blue, steps);
         },
         colour},
        {"fadeRangeToColor",
         [](Machine& pc, int16_t& steps) {
             int16_t low = 10, high = 20, red = 1, green = 2, blue = 3;
             fadeRangeToColor(pc, low, high, red, green, blue, steps);
         },
         [=](int k) { return inEntries(k, 10, 20) ? colour(k) : patternByte(k); }},
        {"fadeToPalette", [=](Machine& pc, int16_t& steps) { fadeToPalette(pc, target, steps); },
         targetByte},
        {"fadeRangeToPalette",
         [=](Machine& pc, int16_t& steps) {
             int16_t low = 5, high = 9;
             fadeRangeToPalette(pc, low, high, target, steps);
         },
         [](int k) { return inEntries(k, 5, 9) ? targetByte(k) : patternByte(k); }},
        {"fadeToNegative", [](Machine& pc, int16_t& steps) { fadeToNegative(pc, steps); },
         negative},
        {"fadeRangeToNegative",
         [](Machine& pc, int16_t& steps) {
             int16_t low = 30, high = 40;
             fadeRangeToNegative(pc, low, high, steps);
         },
         [=](int k) { return inEntries(k, 30, 40) ? negative(k) : patternByte(k); }},
    };
}

TEST_F(FadeTest, EveryFadeTakesOneRetracePerStepAndEndsOnItsTarget) {
    struct Case {
        int16_t steps, stepsAfter;
    };
    // Counts below 1 are raised to 1 and written back to the caller, so 0 and -5 both give a fade
    // that jumps to its target at one retrace. Valid counts come back unchanged.
    const Case cases[] = {{7, 7}, {1, 1}, {0, 1}, {-5, 1}};
    for (const FadeCase& fade : everyFade()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << fade.name << ", steps " << c.steps);
            // Each run needs the starting pattern again, because the results of the range and
            // negative fades depend on it, and a new start time, because the clock has moved on.
            SetUp();
            int16_t steps = c.steps;
            fade.run(pc, steps);
            EXPECT_EQ(steps, c.stepsAfter);
            EXPECT_EQ(pc.vga.dac, tableOf(fade.result));
            EXPECT_NEAR(machineTime(pc), afterRetraces(c.stepsAfter), 1e-9);
        }
    }
}

// With 70 steps even the largest starting value, 63, moves by just 0.9 a step. The accumulated
// sums must still land on exactly 0 in all 768 bytes.
TEST_F(FadeTest, LongFadeToBlack) {
    int16_t red = 0, green = 0, blue = 0, steps = 70;
    fadeToColor(pc, red, green, blue, steps);
    EXPECT_EQ(pc.vga.dac, Table{});
    EXPECT_NEAR(machineTime(pc), afterRetraces(70), 1e-9);
}

TEST_F(FadeTest, RangeFadesSwapReversedBoundsForTheCaller) {
    // The bounds are 10 and 5 on purpose: the fade must exchange them in the caller's variables
    // and still cover entries 5 to 10, both ends included.
    int16_t low = 10, high = 5, red = 1, green = 2, blue = 3, steps = 2;
    fadeRangeToColor(pc, low, high, red, green, blue, steps);
    EXPECT_EQ(low, 5);
    EXPECT_EQ(high, 10);
    EXPECT_EQ(pc.vga.dac, tableOf([](int k) {
                  return inEntries(k, 5, 10) ? uint8_t(k % 3 + 1) : patternByte(k);
              }));

    // Starts the palette variant from the pattern again; steps still holds 2 from the call above.
    SetUp();
    low = 9, high = 5;
    const PaletteString target = targetString();
    fadeRangeToPalette(pc, low, high, target, steps);
    EXPECT_EQ(low, 5);
    EXPECT_EQ(high, 9);
    EXPECT_EQ(pc.vga.dac,
              tableOf([](int k) { return inEntries(k, 5, 9) ? targetByte(k) : patternByte(k); }));
}

// Unlike the colour and palette range fades, this one gives the swapped bounds back without fading
// the entries between them. It still waits out all three retraces, so a caller's timing stays the
// same.
TEST_F(FadeTest, ReversedNegativeRangeChangesNothingButTakesItsRetraces) {
    int16_t low = 40, high = 30, steps = 3;
    fadeRangeToNegative(pc, low, high, steps);
    EXPECT_EQ(low, 30);
    EXPECT_EQ(high, 40);
    EXPECT_EQ(pc.vga.dac, tableOf(patternByte));
    EXPECT_NEAR(machineTime(pc), afterRetraces(3), 1e-9);
}

TEST_F(FadeTest, FaultsStopTheFadeBeforeAnyRegisterChanges) {
    const PaletteString target = targetString();
    // One byte short of a full palette. The range case below needs just bytes 0 to 32 of it and is
    // refused all the same, so the length check does not depend on the range.
    const PaletteString shortTarget = target.substr(0, 767);
    struct Case {
        const char* name;
        std::function<void(Machine&)> run;
        const char* message;
    };
    const Case cases[] = {
        {"range to colour past 255",
         [](Machine& pc) {
             int16_t low = 0, high = 256, red = 0, green = 0, blue = 0, steps = 4;
             fadeRangeToColor(pc, low, high, red, green, blue, steps);
         },
         "Subscript out of range"},
        {"range to colour below 0",
         [](Machine& pc) {
             // Reversed as well as out of range: -1 must be caught although it arrives as the
             // upper bound.
             int16_t low = 5, high = -1, red = 0, green = 0, blue = 0, steps = 4;
             fadeRangeToColor(pc, low, high, red, green, blue, steps);
         },
         "Subscript out of range"},
        {"range to palette past 255",
         [&](Machine& pc) {
             // Entries 250 to 255 are valid, so a fade that checked its bounds while writing would
             // already have changed them. The registers must still hold the pattern.
             int16_t low = 250, high = 256, steps = 4;
             fadeRangeToPalette(pc, low, high, target, steps);
         },
         "Subscript out of range"},
        {"range to negative past 255",
         [](Machine& pc) {
             int16_t low = 250, high = 256, steps = 4;
             fadeRangeToNegative(pc, low, high, steps);
         },
         "Subscript out of range"},
        {"short target",
         [&](Machine& pc) {
             int16_t steps = 4;
             fadeToPalette(pc, shortTarget, steps);
         },
         "Illegal function call"},
        {"short target for a range",
         [&](Machine& pc) {
             int16_t low = 0, high = 10, steps = 4;
             fadeRangeToPalette(pc, low, high, shortTarget, steps);
         },
         "Illegal function call"},
        {"short target for a stepwise fade",
         [&](Machine& pc) {
             int16_t low = 0, high = 10;
             PaletteModule palette;
             stepRangeToPalette(pc, palette, low, high, shortTarget);
         },
         "Illegal function call"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own machine, because a fatal error ends the program running on it.
        WatchingHost freshHost;
        Machine fresh{freshHost};
        fresh.vga.dac = tableOf(patternByte);
        const FatalReport report = fatalReport(fresh, freshHost, [&] { c.run(fresh); });
        EXPECT_EQ(report.status, 1);
        EXPECT_THAT(report.printed, HasSubstr(c.message));
        EXPECT_EQ(report.registers, tableOf(patternByte));
    }
}

// Every stepwise call of a program counts on the one pair of counters that the program made.
static_assert(!std::is_copy_constructible_v<PaletteModule> &&
              !std::is_copy_assignable_v<PaletteModule>);

// The bounds are references so that the swapping test can see when a routine exchanges them.
struct StepwiseCase {
    const char* name;
    std::function<void(Machine&, PaletteModule&, int16_t& low, int16_t& high)> step;
};

// Both move entries towards (63, 0, 30); the palette's other entries are black, to show
// they are not looked at.
std::vector<StepwiseCase> bothStepwiseFades() {
    PaletteString target(768, '\0');
    // The replacement gives its length explicitly because the colour contains a zero byte, at
    // which a plain C string would end.
    for (int entry = 3; entry <= 4; ++entry)
        target.replace(size_t(entry * 3), 3, "\x3F\x00\x1E", 3);
    return {
        {"stepRangeToColor",
         [](Machine& pc, PaletteModule& palette, int16_t& low, int16_t& high) {
             int16_t red = 63, green = 0, blue = 30;
             stepRangeToColor(pc, palette, low, high, red, green, blue);
         }},
        {"stepRangeToPalette",
         [=](Machine& pc, PaletteModule& palette, int16_t& low, int16_t& high) {
             stepRangeToPalette(pc, palette, low, high, target);
         }},
    };
}

TEST_F(FadeTest, StepwiseFadesMoveOnSixtyThreeCallsOfSixtyFour) {
    using Colour = std::array<uint8_t, 3>;
    // One machine for both: each routine keeps its own count, so the second starts afresh.
    for (const StepwiseCase& fade : bothStepwiseFades()) {
        SCOPED_TRACE(fade.name);
        pc.vga.dac = tableOf(patternByte);
        // Red and green are each 63 away from the target and blue is already there, so 63 single
        // steps use up the whole distance and blue must stand still.
        setEntry(3, {0, 63, 30});
        setEntry(4, {0, 63, 30});
        watch();
        int16_t low = 3, high = 4;
        // Each call moves a component by one towards its target: after call 10 the entry is (10,
        // 53, 30).
        for (int call = 1; call <= 63; ++call) {
            fade.step(pc, palette, low, high);
            ASSERT_EQ(entry(3), (Colour{uint8_t(call), uint8_t(63 - call), 30})) << call;
            ASSERT_EQ(entry(4), entry(3)) << call;
        }
        // Both entries have arrived by now, so a call that does nothing would look like one that
        // acts. Entry 3 is put back to make the 64th call's pause visible.
        setEntry(3, {0, 63, 30});
        fade.step(pc, palette, low, high);
        EXPECT_EQ(entry(3), (Colour{0, 63, 30}));
        // The 65th call acts again, moving entry 3 by one, while entry 4 stays at its target
        // instead of stepping past it.
        fade.step(pc, palette, low, high);
        EXPECT_EQ(entry(3), (Colour{1, 62, 30}));
        EXPECT_EQ(entry(4), (Colour{63, 0, 30}));

        // Bytes 9 to 14, which are entries 3 and 4, are taken over from the registers; the other
        // bytes must still match the pattern.
        auto expected = tableOf(patternByte);
        std::copy_n(pc.vga.dac.begin() + 9, 6, expected.begin() + 9);
        EXPECT_EQ(pc.vga.dac, expected);
        // Exact equality is meant: stepwise calls do not wait, so the clock must not have moved at
        // all.
        EXPECT_EQ(machineTime(pc), start);
    }
}

TEST_F(FadeTest, StepwiseFadesSwapBoundsEachInItsOwnWay) {
    const std::vector<StepwiseCase> fades = bothStepwiseFades();
    int16_t low = 3, high = 4;
    // Brings each routine's own count to 63, so that the next call of either is the one that does
    // nothing. Interleaving the two does no harm because their counts are separate.
    for (int call = 1; call <= 63; ++call) {
        for (const StepwiseCase& fade : fades)
            fade.step(pc, palette, low, high);
    }
    const Table before = pc.vga.dac;

    // The color fade swaps even on the call that only resets its count.
    low = 4, high = 3;
    fades[0].step(pc, palette, low, high);
    EXPECT_EQ(low, 3);
    EXPECT_EQ(high, 4);

    // The palette fade leaves them until a call that acts.
    low = 4, high = 3;
    fades[1].step(pc, palette, low, high);
    EXPECT_EQ(low, 4);
    EXPECT_EQ(high, 3);
    EXPECT_EQ(pc.vga.dac, before);
    // Gives entry 3 a distance to cover, so the next call shows both the swap and the movement.
    setEntry(3, {0, 63, 30});
    fades[1].step(pc, palette, low, high);
    EXPECT_EQ(low, 3);
    EXPECT_EQ(high, 4);
    EXPECT_EQ(entry(3), (std::array<uint8_t, 3>{1, 62, 30}));
}

TEST_F(FadeTest, StepwiseColorFadeTakesEntryNumbersModulo256) {
    setEntry(0, {10, 10, 10});
    setEntry(1, {10, 10, 10});
    // 257 and 256 stand for entries 1 and 0, and they are reversed too. Red goes from 10 to 9,
    // green from 10 to 11, and blue is already at its target.
    int16_t low = 257, high = 256, red = 0, green = 20, blue = 10;
    stepRangeToColor(pc, palette, low, high, red, green, blue);
    EXPECT_EQ(entry(0), (std::array<uint8_t, 3>{9, 11, 10}));
    EXPECT_EQ(entry(1), (std::array<uint8_t, 3>{9, 11, 10}));
}

// In contrast to the timed fades, the bounds are not checked beforehand: entries 254 and 255 are
// moved and written before 256 raises the error, and those writes remain.
TEST_F(FadeTest, StepwisePaletteFadeStopsAtTheFirstEntryPast255) {
    setEntry(254, {0, 0, 0});
    setEntry(255, {0, 0, 0});
    const Table table = pc.vga.dac;
    const PaletteString target = targetString();
    int16_t low = 254, high = 256;
    const FatalReport report =
        fatalReport(pc, host, [&] { stepRangeToPalette(pc, palette, low, high, target); });
    EXPECT_EQ(report.status, 1);
    EXPECT_THAT(report.printed, HasSubstr("Subscript out of range"));

    Table expected = table;
    // Bytes 762 to 767 start at 0 and have targets 35, 40, 45, 50, 55 and 60, so each of them has
    // moved up to 1.
    for (int k = 254 * 3; k < 768; ++k)
        expected[k] = targetByte(k) > 0 ? 1 : 0;
    EXPECT_EQ(report.registers, expected);
}

}  // namespace
