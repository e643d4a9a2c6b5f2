// host_options.h -- the skyward command line: options that choose and shape the host
#pragma once

#include <string>
#include <vector>

#include "platform/host/picture_fit.h"
#include "platform/result.h"

struct HostOptions {
    bool headless = false;
    std::string scriptPath;
    std::string tracePath;
    std::string recordPath;
    std::string replayPath;
    double startTimeOfDay = 12 * 3600.0;  // headless only
    bool fullscreen = false;
    int windowWidth = 960;
    int windowHeight = 720;
    bool mute = false;
    bool frameStats = false;  // the window's frame rate on stderr at exit
    Scaling scaling = Scaling::Sharp;
    bool integerScaling = false;  // only whole multiples of the 4:3 frame
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program name; a fault gives its reason.
Result<HostOptions> parseHostOptions(const std::vector<std::string>& arguments);
// "HH:MM:SS.cc" as seconds since midnight; a malformed time gives the form it wants.
Result<double> parseTimeOfDay(const std::string& text);
// One line per option.
std::string usageText();
