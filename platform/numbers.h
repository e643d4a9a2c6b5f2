// numbers.h -- conversions between floats and integers, and the checked float operations
//
// Rounding is to the nearest integer, ties to even. A result too large for its type, or an
// invalid operation, is the fatal error "Overflow"; a division by zero "Division by zero".
// `where` defaults to the caller's place, so the report names the code that did the
// arithmetic.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/source_place.h"

struct Machine;

// Ends the program with "Overflow" for the failing operation at `where`.
[[noreturn]] void overflowError(Machine& pc, const SourcePlace& where);

// To the nearest whole number, ties to even, as std::nearbyint in the default rounding mode,
// without its call: adding 1.5 * 2^52 leaves no bits for a fraction, so the sum is rounded,
// and taking it away again is exact.
inline double roundHalfEven(double value) {
    constexpr double noFractionBits = 0x1.8p52;
    if (!(std::fabs(value) < 0x1p51))
        return std::nearbyint(value);
    return (value + noFractionBits) - noFractionBits;
}

// 2.5 gives 2, 3.5 gives 4, -2.5 gives -2; "Overflow" outside -32768 to 32767 (and for NaN).
// Inline: the game rounds every star and rock coordinate of every frame.
inline int16_t roundToInteger(Machine& pc, double value, SourcePlace where = SourcePlace::here()) {
    const double rounded = roundHalfEven(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        overflowError(pc, where);
    return int16_t(rounded);
}
// The same into 32 bits.
int32_t roundToLong(Machine& pc, double value, SourcePlace where = SourcePlace::here());
// The largest whole number not above the value: -2.5 gives -3.
double floorOf(double value);
// The value rounded to a single; "Overflow" when it is not finite or rounds beyond the
// largest single. Values too small for a single become 0, which is no error.
float toSingle(Machine& pc, double value, SourcePlace where = SourcePlace::here());
// dividend / divisor; "Division by zero" for a zero divisor, "Overflow" for a result that
// is not finite.
double divide(Machine& pc, double dividend, double divisor,
              SourcePlace where = SourcePlace::here());
