// random_test.cpp -- the generator's sequence and its seeding, bit for bit
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/random.h"
#include "tests/test_support.h"

namespace {

// A second generator written another way: the seed's words picked out of the bytes, the
// step with a 64-bit remainder.
struct ReferenceGenerator {
    uint64_t state = 327680;

    void seed(double value) {
        unsigned char bytes[8];
        std::memcpy(bytes, &value, 8);
        const uint64_t low = bytes[4] + 256u * bytes[5];
        const uint64_t high = bytes[6] + 256u * bytes[7];
        state = state % 256 + 256 * (low ^ high);
    }
    float next() {
        state = (state * 16598013 + 12820163) % 16777216;
        return float(double(state) / 16777216);
    }
};

TEST(Random, TheStartUpSequence) {
    TestMachine machine;
    // Worked out by hand (python3) from the state 0x050000.
    const std::vector<float> expected = {0.7055475115776062f, 0.5334240198135376f,
                                         0.5795186161994934f, 0.289562463760376f,
                                         0.30194801092147827f};
    for (const float value : expected)
        EXPECT_EQ(nextRandom(*machine), value);
    EXPECT_EQ(machine.pc->randomState, 0x4D4C77u);
}

TEST(Random, SeedingSetsTheMiddleBitsAndKeepsTheLowByte) {
    struct Seed {
        double value;
        uint32_t state;  // from the start-up state
    };
    // Worked out by hand (python3).
    const Seed seeds[] = {{36003.55078125, 0xD49000}, {43200.0, 0x58E500}, {0.0, 0x000000}};
    for (const Seed& seed : seeds) {
        TestMachine machine;
        seedRandom(*machine, seed.value);
        EXPECT_EQ(machine.pc->randomState, seed.state) << seed.value;
    }
    TestMachine machine;
    machine.pc->randomState = 0xABCDEF;
    seedRandom(*machine, 43200.0);
    EXPECT_EQ(machine.pc->randomState, 0x58E5EFu);
}

TEST(Random, SequencesAfterSeedingWithClockReadingsMatchTheReference) {
    const double readings[] = {0.0, 0.05, 36000.53f, 36003.55078125, 43200.0, 86399.99f, -1.5};
    for (const double reading : readings) {
        TestMachine machine;
        ReferenceGenerator reference;
        nextRandom(*machine);  // a state with a low byte of its own
        reference.next();
        seedRandom(*machine, reading);
        reference.seed(reading);
        for (int draw = 0; draw < 1000; ++draw) {
            const float value = nextRandom(*machine);
            ASSERT_EQ(value, reference.next()) << "seed " << reading << " draw " << draw;
            ASSERT_GE(value, 0.0f);
            ASSERT_LT(value, 1.0f);
        }
    }
}

}  // namespace
