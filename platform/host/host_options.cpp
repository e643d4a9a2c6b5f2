// host_options.cpp -- parsing the command line
#include "platform/host/host_options.h"

#include <cstdio>
#include <regex>

namespace {

bool parseWindowSize(const std::string& text, int& width, int& height) {
    // The whole text must match: "960x720" gives 960 and 720, while "0x720" and "960x720 " are
    // refused. At most five digits a side keeps std::stoi within the range of int.
    static const std::regex pattern(R"(([1-9][0-9]{0,4})x([1-9][0-9]{0,4}))");
    std::smatch match;
    if (!std::regex_match(text, match, pattern)) return false;
    width = std::stoi(match[1]);
    height = std::stoi(match[2]);
    return true;
}

// Names are matched exactly, in lower case. An unknown one leaves scaling as it was.
bool parseScaling(const std::string& text, Scaling& scaling) {
    if (text == "sharp") {
        scaling = Scaling::Sharp;
    } else if (text == "nearest") {
        scaling = Scaling::Nearest;
    } else if (text == "linear") {
        scaling = Scaling::Linear;
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool parseTimeOfDay(const std::string& text, double& seconds) {
    static const std::regex pattern(R"(([0-9]{2}):([0-9]{2}):([0-9]{2})(\.([0-9]{1,2}))?)");
    std::smatch match;
    if (!std::regex_match(text, match, pattern)) return false;
    const int hours = std::stoi(match[1]), minutes = std::stoi(match[2]);
    const int wholeSeconds = std::stoi(match[3]);
    // The group is empty when the text has no fraction, which counts as 0 hundredths below.
    std::string hundredths = match[5].str();
    // A single digit is tenths, so ".5" becomes "50" hundredths rather than 5.
    if (hundredths.size() == 1) hundredths += '0';
    // The pattern checks only the number of digits, so "24:00:00" gets this far and is refused
    // here, before seconds is changed.
    if (hours > 23 || minutes > 59 || wholeSeconds > 59) return false;
    // "12:00:30.5" gives (12 * 60 + 0) * 60 + 30 + 50 / 100.0, which is 43230.5.
    seconds = (hours * 60 + minutes) * 60 + wholeSeconds +
              (hundredths.empty() ? 0 : std::stoi(hundredths)) / 100.0;
    return true;
}

// Options are stored as they are read, so after a false return the earlier ones are already set in
// options. A repeated option overrides its earlier value.
bool parseHostOptions(const std::vector<std::string>& arguments, HostOptions& options,
                      std::string& error) {
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string& option = arguments[at];
        // Takes the next argument whatever it looks like and moves `at` past it, so the loop does
        // not read it as an option: "--script --mute" names a script called "--mute".
        auto value = [&](std::string& out) {
            if (at + 1 >= arguments.size()) {
                error = option + " needs a value";
                return false;
            }
            out = arguments[++at];
            return true;
        };
        std::string text;
        if (option == "--help") {
            // Parsing goes on after this, so a bad option later in the line still fails.
            options.help = true;
        } else if (option == "--version") {
            options.version = true;
        } else if (option == "--headless") {
            options.headless = true;
        } else if (option == "--fullscreen") {
            options.fullscreen = true;
        } else if (option == "--mute") {
            options.mute = true;
        } else if (option == "--frame-stats") {
            options.frameStats = true;
        } else if (option == "--integer") {
            options.integerScaling = true;
        } else if (option == "--scaling") {
            if (!value(text)) return false;
            if (!parseScaling(text, options.scaling)) {
                error = "--scaling wants sharp, nearest or linear, not " + text;
                return false;
            }
        } else if (option == "--script") {
            if (!value(options.scriptPath)) return false;
        } else if (option == "--trace") {
            if (!value(options.tracePath)) return false;
        } else if (option == "--window") {
            if (!value(text)) return false;
            if (!parseWindowSize(text, options.windowWidth, options.windowHeight)) {
                error = "--window wants WIDTHxHEIGHT, not " + text;
                return false;
            }
        } else if (option == "--start-time") {
            if (!value(text)) return false;
            if (!parseTimeOfDay(text, options.startTimeOfDay)) {
                error = "--start-time wants HH:MM:SS.cc, not " + text;
                return false;
            }
        } else {
            error = "unknown option " + option;
            return false;
        }
    }
    // The checks on combinations wait until every argument is read, so the order of options does
    // not matter. The two sides differ when just one of the pair is given, and an empty script
    // path counts as none.
    if (options.headless != !options.scriptPath.empty()) {
        error = "--headless and --script FILE go together";
        return false;
    }
    // Headless has a script by now, so a trace always comes with one too.
    if (!options.tracePath.empty() && !options.headless) {
        error = "--trace needs --headless";
        return false;
    }
    if (options.frameStats && options.headless) {
        error = "--frame-stats is for the window, not --headless";
        return false;
    }
    return true;
}

// The option names and defaults are plain text here, so a change to the parser or to the defaults
// in HostOptions has to be repeated by hand.
std::string usageText() {
    return "usage: skyward [options]\n"
           "  --fullscreen           start in fullscreen (Alt+Enter toggles)\n"
           "  --window WxH           window size, default 960x720\n"
           "  --mute                 no sound\n"
           "  --scaling MODE         sharp (default), nearest or linear\n"
           "  --integer              only whole multiples of the 4:3 picture, black around\n"
           "  --headless --script F  no window: run on a virtual clock, driven by script F\n"
           "  --start-time HH:MM:SS.cc  headless time of day at start, default 12:00:00.00\n"
           "  --trace OUT.csv        headless: write one row per frame of play\n"
           "  --frame-stats          at exit, the frames a second the window got while it moved\n"
           "  --help                 this text\n"
           "  --version              the version\n";
}
