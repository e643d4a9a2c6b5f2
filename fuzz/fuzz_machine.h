// fuzz_machine.h -- what the fuzz targets share: a fresh headless machine and a scratch file
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "hosts/headless/headless_host.h"
#include "platform/machine.h"

// A machine on a headless host whose script ends at once: a key wait ends the program.
struct FuzzMachine {
    FuzzMachine();
    std::unique_ptr<HeadlessHost> host;
    std::unique_ptr<Machine> pc;
};

// A folder of this process's own under the system's temporary folder, made on first use.
const std::string& scratchFolder();
// Writes the bytes to `path`, replacing what was there.
void writeBytesTo(const std::string& path, const uint8_t* data, size_t size);
// Stops the run (a crash libFuzzer reports) unless bytes 64000 on of the VGA memory are 0.
void checkNothingPastScreen(const Machine& pc);
