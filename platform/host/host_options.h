// host_options.h -- the skyward command line: options that choose and shape the host
#pragma once

#include <string>
#include <vector>

#include "platform/host/picture_fit.h"

struct HostOptions {
    bool headless = false;
    std::string scriptPath;
    std::string tracePath;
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

// Parses the arguments after the program name. On a fault returns false with the reason.
bool parseHostOptions(const std::vector<std::string>& arguments, HostOptions& options,
                      std::string& error);
// "HH:MM:SS.cc" as seconds since midnight; false when malformed.
bool parseTimeOfDay(const std::string& text, double& seconds);
// One line per option.
std::string usageText();
