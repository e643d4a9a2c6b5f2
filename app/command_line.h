// command_line.h -- the skyward command line: what to run, on which host, shaped how
#pragma once

#include <string>
#include <vector>

#include "hosts/sdl/sdl_settings.h"
#include "platform/result.h"

struct CommandLine {
    bool headless = false;
    std::string scriptPath;
    std::string tracePath;
    std::string recordPath;
    std::string replayPath;
    bool replayAnyway = false;      // replay a recording of other rules or other data
    std::string recordingInfoPath;  // only tell what the recording holds
    std::string watch;              // an entry's id, a share link or a recording's URL
    // The score board: empty when not named here, "none" when named off.
    std::string board;
    std::string playerName;
    bool top = false;  // only print the board
    std::string topPeriod = "all";
    bool json = false;                    // the board as the server sent it
    double startTimeOfDay = 12 * 3600.0;  // headless only
    SdlSettings window;
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program name; a fault gives its reason.
Result<CommandLine> parseCommandLine(const std::vector<std::string>& arguments);
// "HH:MM:SS.cc" as seconds since midnight; a malformed time gives the form it wants.
Result<double> parseTimeOfDay(const std::string& text);
// One line per option.
std::string usageText();
