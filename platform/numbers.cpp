// numbers.cpp -- rounding with range checks, and the float operations that can fault
#include "platform/numbers.h"

#include <cmath>
#include <limits>

#include "platform/fatal.h"

namespace {

// The smallest magnitude that rounds to an infinite single: the largest single plus half of
// its last place (the tie goes to infinity, away from the odd mantissa).
constexpr double singleOverflow = 0x1.ffffffp127;

template <typename Integer>
Integer roundInto(Machine& pc, double value, const SourcePlace& where) {
    const double rounded = std::nearbyint(value);
    if (!(rounded >= double(std::numeric_limits<Integer>::min()) &&
          rounded <= double(std::numeric_limits<Integer>::max()))) {
        fatalError(pc, "Overflow", where);
    }
    return Integer(rounded);
}

}  // namespace

void overflowError(Machine& pc, const SourcePlace& where) {
    fatalError(pc, "Overflow", where);
}

int32_t roundToLong(Machine& pc, double value, SourcePlace where) {
    return roundInto<int32_t>(pc, value, where);
}

double floorOf(double value) {
    return std::floor(value);
}

float toSingle(Machine& pc, double value, SourcePlace where) {
    if (!(std::fabs(value) < singleOverflow))
        fatalError(pc, "Overflow", where);
    return float(value);
}

double divide(Machine& pc, double dividend, double divisor, SourcePlace where) {
    if (divisor == 0)
        fatalError(pc, "Division by zero", where);
    const double quotient = dividend / divisor;
    if (!std::isfinite(quotient))
        fatalError(pc, "Overflow", where);
    return quotient;
}
