// machine.h -- the virtual PC: one record that holds all platform state
//
// Platform services are free functions that take the machine first. Every wait of the
// program goes through waitUntil, which asks the host for time, pumps the host's events into
// the keyboard queue and presents the screen at each emulated refresh that it reaches.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/tone.h"
#include "platform/vga.h"

struct Machine {
    explicit Machine(Host& host);

    Host& host;
    Vga vga;
    Keyboard keyboard;
    ToneQueue tones;
    FileTable files;
    // Where data files missing from the current directory are read from; empty for nowhere.
    std::string dataFolder;
    // The random generator's 24-bit state.
    uint32_t randomState = 0x050000;

    // Set by everything that may change the picture; cleared when it is presented.
    bool screenTouched = true;
    std::vector<uint8_t> presented;
    double nextRefresh = 0;
    std::vector<HostEvent> events;
};

// Runs the host until its monotonic clock reaches `when`.
void waitUntil(Machine& pc, double when);
// Runs the host until input comes (whatever a pump hands over) or its clock reaches `until`,
// waking for refreshes only while the screen has a change to show: a program waiting for a
// key costs nothing meanwhile and still sees the key at once.
void waitForInput(Machine& pc, double until = std::numeric_limits<double>::infinity());
// Takes the host's events into the keyboard queue and presents the screen if a refresh is due.
// A close request ends the program here.
void pumpHost(Machine& pc);
// The host's monotonic time.
double machineTime(Machine& pc);
