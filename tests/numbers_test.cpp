// numbers_test.cpp -- rounding, range checks and the checked float operations
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/numbers.h"
#include "tests/test_support.h"

namespace {

// Checks the conversions and the division that stop the program with a fatal error when a result
// does not fit. Most tests are tables of inputs: faultOf runs each one on its own machine and
// turns the outcome into a message, empty when the operation returned. Values are compared only
// for cases without a fault, because a fatal error leaves nothing to compare. The last test needs
// no machine and holds the rounding itself against the standard library.
struct RoundCase {
    double value;
    int expected;  // ignored when the conversion overflows
    bool overflows;
};

// The message on stderr of the fatal error that `action` raised, or "" for none.
template <typename Action>
std::string faultOf(Action&& action) {
    TestMachine machine("wait 1\nkey a\nwait 1\n");
    // The capture has to surround the run, and it is collected before the status is looked at, so
    // it is closed on both outcomes.
    testing::internal::CaptureStderr();
    const int status = programEndStatus(*machine, [&] { action(*machine); });
    const std::string error = testing::internal::GetCapturedStderr();
    // notEnded means that the action came back normally, without ending the program.
    return status == notEnded ? "" : reportedMessage(error);
}

TEST(Numbers, RoundToIntegerIsTiesToEvenWithinSixteenBits) {
    // The limits apply after rounding, and ties go to the even neighbour. So -32768.5 becomes
    // -32768 and fits, while 32767.5 becomes 32768 and overflows.
    const RoundCase cases[] = {
        {2.5, 2, false},
        {3.5, 4, false},
        {-2.5, -2, false},
        {0.5, 0, false},
        {-0.5, 0, false},
        {1.4999999, 1, false},
        {double(-2600) * double(1.3f), -3380, false},  // -3380.0000495...
        {32767.4, 32767, false},
        {-32768.5, -32768, false},
        {32767.5, 0, true},
        {-32768.6, 0, true},
        {40000, 0, true},
        {std::numeric_limits<double>::quiet_NaN(), 0, true},
        {std::numeric_limits<double>::infinity(), 0, true},
    };
    for (const RoundCase& test : cases) {
        int got = 0;
        const std::string fault =
            faultOf([&](Machine& pc) { got = roundToInteger(pc, test.value); });
        if (test.overflows) {
            EXPECT_EQ(fault, "Overflow") << test.value;
        } else {
            EXPECT_EQ(fault, "") << test.value;
            EXPECT_EQ(got, test.expected) << test.value;
        }
    }
}

TEST(Numbers, RoundToLongCoversThirtyTwoBits) {
    // The same rule at 32 bits: 2147483646.5 ties down to an even number that fits, and
    // 2147483647.5 ties up to 2147483648, which does not. The lowest value is written as a
    // subtraction because 2147483648 is no int literal.
    const RoundCase cases[] = {
        {40000, 40000, false},
        {-2147483648.4, -2147483647 - 1, false},
        {2147483646.5, 2147483646, false},
        {2147483647.5, 0, true},
        {-2147483649.0, 0, true},
    };
    for (const RoundCase& test : cases) {
        int got = 0;
        const std::string fault = faultOf([&](Machine& pc) { got = roundToLong(pc, test.value); });
        if (test.overflows) {
            EXPECT_EQ(fault, "Overflow") << test.value;
        } else {
            EXPECT_EQ(fault, "") << test.value;
            EXPECT_EQ(got, test.expected) << test.value;
        }
    }
}

TEST(Numbers, Floor) {
    // Rounds towards minus infinity; cutting off the fraction would give -2.
    EXPECT_EQ(floorOf(-2.5), -3);
    EXPECT_EQ(floorOf(2.5), 2);
    EXPECT_EQ(floorOf(-3), -3);
}

TEST(Numbers, ToSingleRoundsAndRefusesWhatNoSingleHolds) {
    struct Case {
        double value;
        const char* fault;
    };
    const double largest = std::numeric_limits<float>::max();
    // Singles next to the largest one are 2^104 apart, so 2^103 is half a step. Anything less
    // above the largest still rounds down to it; exactly half a step is a tie that rounds out of
    // range.
    const double halfLastPlace = std::ldexp(1.0, 103);
    const Case cases[] = {
        {0.045, ""},
        {largest, ""},
        {largest + halfLastPlace * 0.999, ""},  // still rounds to the largest single
        {-largest - halfLastPlace * 0.999, ""},
        {largest + halfLastPlace, "Overflow"},
        {-1e39, "Overflow"},
        {std::numeric_limits<double>::infinity(), "Overflow"},
        {std::numeric_limits<double>::quiet_NaN(), "Overflow"},
        {1e-50, ""},
    };
    for (const Case& test : cases) {
        float got = -1;
        EXPECT_EQ(faultOf([&](Machine& pc) { got = toSingle(pc, test.value); }), test.fault)
            << test.value;
        // An empty message marks a case without a fault. 1e-50 is one of them: it is too small for
        // a single and quietly becomes 0.
        if (*test.fault == 0) {
            EXPECT_EQ(got, float(test.value)) << test.value;
        }
    }
}

TEST(Numbers, DivideRefusesZeroDivisorsAndInfiniteQuotients) {
    struct Case {
        double dividend, divisor;
        const char* fault;
    };
    // A zero divisor of either sign is reported as such, even for 0 / 0, whose quotient is not a
    // number. Overflow stands for other results that are not finite, including a NaN passed in.
    const Case cases[] = {
        {1, 4, ""},
        {1, 0, "Division by zero"},
        {0, 0, "Division by zero"},
        {-5, -0.0, "Division by zero"},
        {1e300, 1e-300, "Overflow"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "Overflow"},
    };
    for (const Case& test : cases) {
        double got = 0;
        EXPECT_EQ(faultOf([&](Machine& pc) { got = divide(pc, test.dividend, test.divisor); }),
                  test.fault)
            << test.dividend << " / " << test.divisor;
        if (*test.fault == 0) {
            EXPECT_EQ(got, test.dividend / test.divisor);
        }
    }
}

TEST(Numbers, TheReportNamesTheCallersModule) {
    TestMachine machine("wait 1\nkey a\nwait 1\n");
    testing::internal::CaptureStderr();
    const int status = programEndStatus(*machine, [&] { roundToInteger(*machine, 1e6); });
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(error.find("Overflow in module numbers_"), std::string::npos) << error;
    // The report points at the file that made the call, not at the one that holds the conversion.
    // The line number is left open so that edits above do not break the test.
    EXPECT_NE(error.find("(numbers_test.cpp line "), std::string::npos) << error;
}

}  // namespace

TEST(Numbers, RoundHalfEvenAgreesWithNearbyint) {
    // These are the spots where shortcuts go wrong: 0.49999999999999994 plus 0.5 rounds to 1 in
    // doubles, so adding a half and flooring would fail, and huge values are whole already. The
    // comparison treats 0.0 and -0.0 as equal, so the sign of a zero is not checked.
    const double cases[] = {0.5,
                            1.5,
                            2.5,
                            -0.5,
                            -1.5,
                            -2.5,
                            0.49999999999999994,
                            2.5000000000000004,
                            1e15 + 0.5,
                            0x1p51 - 0.5,
                            0x1p51 + 1,
                            -0x1p51,
                            1e300,
                            -1e300,
                            12345.5,
                            -32768.5,
                            32767.5,
                            0.0,
                            -0.0};
    for (const double value : cases) {
        EXPECT_EQ(roundHalfEven(value), std::nearbyint(value)) << value;
    }
    // A fixed seed gives the same 100000 values on each run, so a failure can be repeated.
    uint64_t state = 12345;
    for (int at = 0; at < 100000; ++at) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits make a fraction from 0 up to but not including 1, which is spread over
        // -70000 to 70000, well past the 16-bit range on both sides.
        const double value = (double(state >> 11) / 0x1p53 - 0.5) * 140000.0;
        // Random values hardly ever land on a tie, so one is made from each: 12.3 gives 12.5,
        // which must round to 12.
        const double half = std::floor(value) + 0.5;  // ties too
        ASSERT_EQ(roundHalfEven(value), std::nearbyint(value)) << value;
        ASSERT_EQ(roundHalfEven(half), std::nearbyint(half)) << half;
    }
}
