// heading_bits_check.cpp -- the flight's directions and velocities are the same bits on every
// host: built natively and for the page (run there by node), with no test framework.
//
// The expected values come from exact arithmetic, not from any libm: in Python with mpmath at
// 300 bits, angle = h * float32(3.141593) / 180 in doubles, cos and sin rounded to doubles,
// and for the velocities float32(cos * speed) and float32(sin * speed) for the speed that each
// round 1 to 100 starts with (80 + 4 * round), folded with FNV-1a 64 over their little-end bits.
#include <cstdint>
#include <cstdio>

#include "game/flight.h"
#include "platform/digest.h"
#include "platform/double_bits.h"

namespace {

struct Expected {
    int16_t heading;
    double cosine, sine;
};

constexpr Expected expected[] = {
    {30, 0x1.bb67ad9c45ba7p-1, 0x1.00000193fe96cp-1},
    {45, 0x1.6a09e4792971ep-1, 0x1.6a09e856be051p-1},
    {60, 0x1.fffff9b005a00p-2, 0x1.bb67b05802e6cp-1},
    {75, 0x1.0907d34c33d84p-2, 0x1.ee8dd5a263b8bp-1},
    {90, -0x1.5dde973dcb398p-23, 0x1.fffffffffff88p-1},
    {105, -0x1.0907e86b5ec42p-2, 0x1.ee8dd2cdf762fp-1},
    {120, -0x1.0000064ffa561p-1, 0x1.bb67aae088813p-1},
    {135, -0x1.6a09ec34528dap-1, 0x1.6a09e09b94d42p-1},
    {150, -0x1.bb67b313c0063p-1, 0x1.fffff0380e033p-2},
};
constexpr uint64_t expectedVelocities = 0x734f1693f0440fd5u;
constexpr int rounds = 100;

}  // namespace

int main() {
    int failures = 0;
    uint64_t velocities = digestStart;
    for (const Expected& want : expected) {
        const HeadingDirection got = headingDirection(want.heading);
        if (doubleBits(got.cosine) != doubleBits(want.cosine) ||
            doubleBits(got.sine) != doubleBits(want.sine)) {
            std::printf("heading %d: cos %a sin %a, want %a %a\n", want.heading, got.cosine,
                        got.sine, want.cosine, want.sine);
            ++failures;
        }
        for (int round = 1; round <= rounds; ++round) {
            const double speed = 80 + 4 * round;
            for (const double component : {got.cosine, got.sine}) {
                const float velocity = float(component * speed);
                velocities = digestNumber(velocities, floatBits(velocity));
            }
        }
    }
    if (velocities != expectedVelocities) {
        std::printf("velocities digest %016llx, want %016llx\n",
                    static_cast<unsigned long long>(velocities),
                    static_cast<unsigned long long>(expectedVelocities));
        ++failures;
    }
    std::printf("%s\n", failures == 0 ? "heading bits: all equal" : "heading bits: differ");
    return failures == 0 ? 0 : 1;
}
