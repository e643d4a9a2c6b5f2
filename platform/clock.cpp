// clock.cpp -- the time of day through the system timer's ticks and the hundredths
#include "platform/clock.h"

#include <cmath>
#include <cstdint>

#include "platform/machine.h"

namespace {

constexpr double ticksPerSecond = timerInputHz / 65536.0;
// Hundredths from ticks in integer arithmetic, as the PC's system does: 5 * 65536 / 59659
// is 100 / 18.2065 to within a part in a million.
constexpr int64_t hundredthsPerTickNumerator = 5 * 65536;
constexpr int64_t hundredthsPerTickDenominator = 59659;

}  // namespace

float clockSeconds(Machine& pc) {
    const double timeOfDay = pc.host.timeOfDaySeconds();
    const auto ticks = int64_t(std::floor(timeOfDay * ticksPerSecond));
    const int64_t hundredths = ticks * hundredthsPerTickNumerator / hundredthsPerTickDenominator;
    const int64_t hours = hundredths / 360000;
    const int64_t minutes = hundredths / 6000 % 60;
    const int64_t seconds = hundredths / 100 % 60;
    const int64_t parts = hundredths % 100;
    return float(double(((60 * hours + minutes) * 60 + seconds) * 100 + parts) / 100.0);
}
