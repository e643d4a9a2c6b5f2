// command_line.cpp -- parsing the command line
#include "app/command_line.h"

#include <optional>
#include <regex>
#include <string_view>

#include "app/board_api.h"

namespace {

// The whole text must match, so "960x720" gives 960 and 720, while "0x720", "960x" and "-1x720"
// give nothing.
std::optional<std::pair<int, int>> windowSize(const std::string& text) {
    // A first digit of 1 to 9 rules out zero, and at most five digits keep std::stoi within an
    // int: the largest side is 99999.
    static const std::regex pattern(R"(([1-9][0-9]{0,4})x([1-9][0-9]{0,4}))");
    std::smatch match;
    if (!std::regex_match(text, match, pattern))
        return std::nullopt;
    return std::pair{std::stoi(match[1]), std::stoi(match[2])};
}

// Exact, lower-case names only; anything else gives nothing, and takeScaling words the error.
std::optional<Scaling> scalingNamed(const std::string& text) {
    if (text == "sharp")
        return Scaling::Sharp;
    if (text == "nearest")
        return Scaling::Nearest;
    if (text == "linear")
        return Scaling::Linear;
    return std::nullopt;
}

// The options that only switch something on.
bool* flagOf(CommandLine& options, const std::string& option) {
    // Returns a pointer into `options`, through which parseCommandLine sets the flag, or null when
    // the option is no plain switch. --top is not listed because it may take a period after it.
    if (option == "--help")
        return &options.help;
    if (option == "--version")
        return &options.version;
    if (option == "--headless")
        return &options.headless;
    if (option == "--fullscreen")
        return &options.window.fullscreen;
    if (option == "--mute")
        return &options.window.mute;
    if (option == "--frame-stats")
        return &options.window.frameStats;
    if (option == "--integer")
        return &options.window.integerScaling;
    if (option == "--replay-anyway")
        return &options.replayAnyway;
    if (option == "--json")
        return &options.json;
    return nullptr;
}

// Like the other take functions, it writes to `options` only after the text has proved valid, and
// otherwise returns a message naming the option.
Status takeScaling(CommandLine& options, const std::string& text) {
    const std::optional<Scaling> scaling = scalingNamed(text);
    if (!scaling)
        return Failure{"--scaling wants sharp, nearest or linear, not " + text};
    options.window.scaling = *scaling;
    return {};
}

Status takeWindowSize(CommandLine& options, const std::string& text) {
    const std::optional<std::pair<int, int>> size = windowSize(text);
    if (!size)
        return Failure{"--window wants WIDTHxHEIGHT, not " + text};
    options.window.windowWidth = size->first;
    options.window.windowHeight = size->second;
    return {};
}

// The time is stored as seconds since midnight: "01:00:00" becomes 3600.
Status takeStartTime(CommandLine& options, const std::string& text) {
    const Result<double> time = parseTimeOfDay(text);
    if (!time)
        return Failure{time.error()};
    options.startTimeOfDay = time.value();
    return {};
}

Status takeBoard(CommandLine& options, const std::string& text) {
    // "none" is let through first, since boardAddress would refuse it as no address.
    if (text != "none") {
        if (const Result<BoardAddress> address = boardAddress(text); !address)
            return Failure{address.error()};
    }
    // Keeps the text and not the parsed address: chosenBoard has to tell "none" from an option
    // that was not given, and parses the address again itself.
    options.board = text;
    return {};
}

Status takeName(CommandLine& options, const std::string& text) {
    if (!isBoardName(text))
        return Failure{"--name wants 1 to 16 letters, digits, spaces and .-_, not " + text};
    options.playerName = text;
    return {};
}

// Decides only whether the argument after --top belongs to it; a word that fails here is read as
// the next option.
bool isPeriod(const std::string& text) {
    return text == "day" || text == "week" || text == "all";
}

// An option with a value: a path kept as it is, or a value that `take` reads into the options.
struct ValueOption {
    std::string_view name;
    // A pointer to the member that receives the text. Each row of the table sets either this or
    // `take`; when this is null, takeValue calls `take` without testing it.
    std::string CommandLine::*path = nullptr;
    Status (*take)(CommandLine& options, const std::string& text) = nullptr;
};

// A row here is all that parsing needs for a new option with a value; usageText is written by hand
// and needs its own line. Options with a path are stored unchecked, --watch among them, whose
// forms recordingUrl sorts out.
constexpr ValueOption valueOptions[] = {
    {"--script", &CommandLine::scriptPath},
    {"--trace", &CommandLine::tracePath},
    {"--record", &CommandLine::recordPath},
    {"--replay", &CommandLine::replayPath},
    {"--scaling", nullptr, takeScaling},
    {"--window", nullptr, takeWindowSize},
    {"--start-time", nullptr, takeStartTime},
    {"--recording-info", &CommandLine::recordingInfoPath},
    {"--watch", &CommandLine::watch},
    {"--board", nullptr, takeBoard},
    {"--name", nullptr, takeName},
};

// The pointer leads into the static table, so it stays valid for the whole run; null means the
// name is no option with a value.
const ValueOption* valueOptionNamed(const std::string& name) {
    for (const ValueOption& option : valueOptions) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

Status takeValue(CommandLine& options, const ValueOption& option, const std::string& text) {
    if (!option.path)
        return option.take(options, text);
    // `option.path` binds before `.*`, so this writes to the member of `options` that the row
    // names: for --replay that is options.replayPath. Giving the option twice keeps the last
    // value.
    options.*option.path = text;
    return {};
}

// The options that only make sense together, or apart.
Status checkCombination(const CommandLine& options) {
    // A replay's input is the recording: its script, if any, only asks for pictures.
    const bool scriptWanted = options.headless && options.replayPath.empty();
    // Without a script, --headless fails unless there is a replay to supply the input. With a
    // script, it fails unless --headless is there. So "--headless --replay F" passes, while
    // "--headless" alone and "--script F" alone do not.
    if (options.scriptPath.empty() ? scriptWanted : !options.headless)
        return Failure{"--headless and --script FILE go together"};
    // An empty string stands for an option that was not given, here and in the checks below.
    if (!options.recordPath.empty() && !options.replayPath.empty())
        return Failure{"--record and --replay do not go together"};
    // --watch is accepted as well as --replay, since it also names a recording to play.
    if (options.replayAnyway && options.replayPath.empty() && options.watch.empty())
        return Failure{"--replay-anyway goes with --replay FILE"};
    if (options.window.frameStats && options.headless)
        return Failure{"--frame-stats is for the window, not --headless"};
    if (!options.watch.empty() && options.headless)
        return Failure{"--watch is for the window, not --headless"};
    if (!options.watch.empty() && (!options.replayPath.empty() || !options.recordPath.empty()))
        return Failure{"--watch does not go with --replay or --record"};
    if (options.json && !options.top)
        return Failure{"--json goes with --top"};
    // Only an explicit "none" is refused. --top without --board passes, because the settings may
    // still name a board.
    if (options.top && options.board == "none")
        return Failure{"--top wants a board, not --board none"};
    return {};
}

}  // namespace

// Gives seconds since midnight, from 0 to 86399.99. "12:34:56.7" is (12 * 60 + 34) * 60 + 56 =
// 45296, plus 70 hundredths, so 45296.7. It also reads the session clock in openSession, so a
// change to the format affects what is accepted from the board.
Result<double> parseTimeOfDay(const std::string& text) {
    static const std::regex pattern(R"(([0-9]{2}):([0-9]{2}):([0-9]{2})(\.([0-9]{1,2}))?)");
    // Made ahead because two checks return it: the shape of the text and the range of its numbers.
    const Failure malformed{"--start-time wants HH:MM:SS.cc, not " + text};
    std::smatch match;
    if (!std::regex_match(text, match, pattern))
        return malformed;
    const int hours = std::stoi(match[1]), minutes = std::stoi(match[2]);
    const int wholeSeconds = std::stoi(match[3]);
    // Group 5 holds the digits without the dot and is an empty string when there is no fraction.
    std::string hundredths = match[5].str();
    // A single digit means tenths, so ".7" must become "70"; left as "7" it would count as 0.07.
    if (hundredths.size() == 1)
        hundredths += '0';
    // The pattern admits any two digits, so "24:00:00" and "12:60:00" get this far and are refused
    // here.
    if (hours > 23 || minutes > 59 || wholeSeconds > 59)
        return malformed;
    return (hours * 60 + minutes) * 60 + wholeSeconds +
           (hundredths.empty() ? 0 : std::stoi(hundredths)) / 100.0;
}

// Reads the arguments from left to right and stops at the first error. The checks on combinations
// wait until all are read, so "--script F --headless" is as good as the other order.
Result<CommandLine> parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine options;
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string& option = arguments[at];
        // Looked up ahead of the branches because the last three all need it: null means unknown,
        // otherwise the option wants a value.
        const ValueOption* valueOption = valueOptionNamed(option);
        if (option == "--top") {
            options.top = true;
            // Looks ahead without consuming. In "--top week --json" the period is taken and
            // skipped by ++at; in "--top --json" the default period stays and --json is read as
            // the next option.
            if (at + 1 < arguments.size() && isPeriod(arguments[at + 1]))
                options.topPeriod = arguments[++at];
        } else if (bool* flag = flagOf(options, option)) {
            *flag = true;
        } else if (!valueOption) {
            return Failure{"unknown option " + option};
        } else if (at + 1 >= arguments.size()) {
            // Only the end of the list counts as a missing value. Any argument that follows is
            // taken as the value, even one that starts with "--".
            return Failure{option + " needs a value"};
        } else if (const Status taken = takeValue(options, *valueOption, arguments[++at]); !taken) {
            return Failure{taken.error()};
        }
    }
    if (const Status combined = checkCombination(options); !combined)
        return Failure{combined.error()};
    return options;
}

// Plain text that is tied to nothing in the code: an option or default changed elsewhere has to be
// changed here by hand.
std::string usageText() {
    return "usage: skyward [options]\n"
           "  --fullscreen           start in fullscreen (Alt+Enter toggles)\n"
           "  --window WxH           window size, default 960x720\n"
           "  --mute                 no sound\n"
           "  --scaling MODE         sharp (default), nearest or linear\n"
           "  --integer              only whole multiples of the 4:3 picture, black around\n"
           "  --headless --script F  no window: run on a virtual clock, driven by script F\n"
           "  --start-time HH:MM:SS.cc  headless time of day at start, default 12:00:00.00\n"
           "  --trace OUT.csv        write one row per frame of play\n"
           "  --record FILE          write everything the game gets to FILE, to replay it\n"
           "  --replay FILE          play a recording again: in the window at its speed, with\n"
           "                         --headless at once (--script then only takes pictures)\n"
           "  --replay-anyway        replay a recording of other rules of the game or on other\n"
           "                         data all the same, with a warning\n"
           "  --recording-info FILE  what a recording holds: its program, data, play, rounds\n"
           "  --frame-stats          at exit, the frames a second the window got while it moved\n"
           "  --board URL            the score board: a session for the game, the game sent at\n"
           "                         the end (none: no board, whatever the settings say)\n"
           "  --name NAME            the name the game goes on the board under\n"
           "  --top [day|week|all]   print the board (all by default), with --json as it came\n"
           "  --watch ID-OR-LINK     watch an entry of the board, a share link or a recording's\n"
           "                         URL in the window\n"
           "  --help                 this text\n"
           "  --version              the version\n";
}
