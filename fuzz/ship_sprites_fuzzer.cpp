// ship_sprites_fuzzer.cpp -- libFuzzer target: any bytes as the ship's sprite files
//
// The first byte picks how many of the files, in the order they are read, hold the rest of
// the input; the files after them are missing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_machine.h"
#include "loaders/ship_sprites.h"
#include "platform/fatal.h"
#include "platform/program.h"
#include "platform/vga.h"

namespace {

constexpr std::array<const char*, 8> fileOrder = {"Ship.put",   "Shipld.put", "ShipLB.put",
                                                  "ShipLA.put", "ShipRD.put", "ShipRC.put",
                                                  "ShipRB.put", "ShipRA.put"};

// Bytes past each slot's capacity must stay zero.
void checkSlots(const ShipSpriteSet& set) {
    for (size_t slot = 0; slot < set.slots.size(); ++slot) {
        for (size_t i = size_t(shipSlotCapacities[slot]); i < set.slots[slot].size(); ++i) {
            if (set.slots[slot][i] != 0)
                __builtin_trap();
        }
    }
}

// The loader reads from the current directory; libFuzzer's own paths may be relative, so the
// scratch folder is the current directory only while an input runs.
class InScratchFolder {
  public:
    InScratchFolder() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(scratchFolder());
    }
    ~InScratchFolder() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const InScratchFolder inScratch;
    const size_t present = data[0] % (fileOrder.size() + 1);
    for (size_t i = 0; i < fileOrder.size(); ++i) {
        if (i < present) {
            writeBytesTo(fileOrder[i], data + 1, size - 1);
        } else {
            std::filesystem::remove(fileOrder[i]);
        }
    }
    FuzzMachine machine;
    Machine& pc = *machine.pc;
    setDisplayMode(pc, Mode320x200x256);
    ShipSpriteSet set;
    (void)runProgram(pc, [&] {
        captureTitleSprite(pc, set);
        loadShipSprites(pc, set);
    });
    checkSlots(set);
    checkNothingPastScreen(pc);
    return 0;
}
