// settings.cpp -- the settings file read line by line, and the XDG folders
#include "app/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A relative XDG variable is to be ignored.
std::string absoluteOrEmpty(const char* value) {
    // Null, empty and relative values all come out empty, so callers have one case for a variable
    // they cannot use. HOME is held to the same rule.
    return value && value[0] == '/' ? value : "";
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    // A first character was found, so a last one exists too. "  board = x " has them at 2 and 10,
    // which gives the 9 characters "board = x". Taking \r as a blank lets files with CRLF line
    // ends through.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string folderUnder(const std::string& xdg, const std::string& home,
                        const std::string& fallback, const std::string& leaf) {
    if (!xdg.empty())
        return xdg + "/skyward/" + leaf;
    if (!home.empty())
        return home + "/" + fallback + "/skyward/" + leaf;
    return "";
}

}  // namespace

Environment processEnvironment() {
    return {absoluteOrEmpty(std::getenv("HOME")), absoluteOrEmpty(std::getenv("XDG_CONFIG_HOME")),
            absoluteOrEmpty(std::getenv("XDG_DATA_HOME"))};
}

std::string settingsPath(const Environment& environment) {
    return folderUnder(environment.configHome, environment.home, ".config", "settings");
}

std::string pendingFolder(const Environment& environment) {
    return folderUnder(environment.dataHome, environment.home, ".local/share", "pending");
}

Result<Settings> parseSettings(const std::string& text) {
    Settings settings;
    std::istringstream lines(text);
    std::string line;
    // Blank and comment lines are counted too, so the number in a message is the one an editor
    // shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = "line " + std::to_string(number) + ": ";
        const std::string content = trimmed(line);
        if (content.empty() || content.front() == '#')
            continue;
        // Only the first = divides the line: "name = a=b" gives the value "a=b". A # after the
        // start of a line is part of the value.
        const size_t equals = content.find('=');
        if (equals == std::string::npos)
            return Failure{where + "wants key = value"};
        const std::string key = trimmed(content.substr(0, equals));
        const std::string value = trimmed(content.substr(equals + 1));
        if (value.empty())
            return Failure{where + key + " has no value"};
        // A key given twice keeps its last value. The first bad line ends the reading, and no
        // settings are returned from the lines before it.
        if (key == "board")
            settings.board = value;
        else if (key == "name")
            settings.name = value;
        else
            return Failure{where + "unknown setting " + key + " (board and name are known)"};
    }
    return settings;
}

Result<Settings> readSettings(const std::string& path) {
    // settingsPath gives an empty path when there is no folder to look in, which counts as no
    // file.
    if (path.empty())
        return Settings{};
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // errno is still that of the failed open, so no other call may come between. ENOTDIR means
        // that a part of the path is not a folder, so there is no file either.
        if (errno == ENOENT || errno == ENOTDIR)
            return Settings{};
        return Failure{path + ": " + std::strerror(errno)};
    }
    // One byte more than allowed is asked for: a file of 65536 bytes passes, and a larger one
    // shows itself by the 65537th without being read whole.
    std::string text(largestSettingsFile + 1, '\0');
    file.read(text.data(), std::streamsize(text.size()));
    // The read usually comes up short, which is no error here; gcount tells how much of the buffer
    // is the file's.
    text.resize(size_t(file.gcount()));
    if (text.size() > largestSettingsFile)
        return Failure{path + ": larger than " + std::to_string(largestSettingsFile) + " bytes"};
    Result<Settings> settings = parseSettings(text);
    if (!settings)
        return Failure{path + ": " + settings.error()};
    return settings;
}
