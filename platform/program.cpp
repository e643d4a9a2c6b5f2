// program.cpp -- the one handler of fatal errors and of the program's end
#include "platform/program.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/key_reads.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "platform/tone.h"
#include "platform/vga.h"

namespace {

constexpr size_t moduleNameLength = 8;
constexpr double reportPause = 0.5;
constexpr unsigned maxShownLine = 0xFFFF;

std::string_view fileNameOf(const SourcePlace& where) {
    const std::string_view path = where.file;
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "vga.cpp" gives "vga     ".
std::string moduleName(const SourcePlace& where) {
    const std::string_view file = fileNameOf(where);
    std::string name(file.substr(0, std::min(file.find('.'), moduleNameLength)));
    name.resize(moduleNameLength, ' ');
    return name;
}

// FNV-1a of the function's name folded to 16 bits: tells two functions of a module apart.
uint16_t functionTag(const SourcePlace& where) {
    uint32_t hash = 2166136261u;
    for (const char* at = where.function; *at; ++at) {
        hash = (hash ^ uint8_t(*at)) * 16777619u;
    }
    return uint16_t((hash >> 16) ^ (hash & 0xFFFF));
}

std::string reportLine(std::string_view message, const SourcePlace& where) {
    char address[16];
    const unsigned line = std::min<unsigned>(where.line, maxShownLine);
    std::snprintf(address, sizeof address, "%04X:%04X", unsigned(functionTag(where)), line);
    return std::string(message) + " in module " + moduleName(where) + " at address " + address;
}

// Character by character, wrapping at the end of a row as a teletype does.
void printWrapping(Machine& pc, std::string_view text) {
    for (size_t at = 0; at < text.size(); ++at)
        printText(pc, text.substr(at, 1));
}

void waitForOneKey(Machine& pc) {
    waitUntil(pc, machineTime(pc) + reportPause);
    flushKeyboard(pc);
    readKeyWaiting(pc);
}

void showReport(Machine& pc, const FatalError& error) {
    const std::string line = reportLine(error.message, error.where);
    const std::string_view file = fileNameOf(error.where);
    std::fprintf(stderr, "skyward: %s (%.*s line %u)\n", line.c_str(), int(file.size()),
                 file.data(), unsigned(error.where.line));
    std::fflush(stderr);
    newLine(pc);
    printWrapping(pc, line);
    newLine(pc);
    newLine(pc);
    printWrapping(pc, "Hit any key to return to system");
    try {
        waitForOneKey(pc);
    } catch (const ProgramEnd&) {
        // The window was closed or the script ended before the key: the failure stands.
        return;
    }
    newLine(pc);
}

// The end's status: the program's own, or 1 after its fatal error.
std::optional<int> endingStatus(Machine& pc, const std::function<void()>& program) {
    try {
        program();
    } catch (const FatalError& error) {
        showReport(pc, error);
        return fatalErrorStatus;
    } catch (const ProgramEnd& end) {
        return end.status;
    }
    return std::nullopt;
}

void cleanUp(Machine& pc) {
    stopTones(pc);
    closeAllFiles(pc);
    setDisplayMode(pc, ModeStartupText);
}

}  // namespace

std::optional<int> runProgram(Machine& pc, const std::function<void()>& program) {
    std::optional<int> status = endingStatus(pc, program);
    if (!status)
        return std::nullopt;
    // The clean-up can fail too (a close that lost written data): its report is shown as
    // any other. The files are off the table by then, so the second clean-up has nothing left
    // that could fail the same way; whatever else fails there is dropped, so it cannot loop.
    if (const std::optional<int> failed = endingStatus(pc, [&] { cleanUp(pc); })) {
        status = failed;
        try {
            cleanUp(pc);
        } catch (const FatalError&) {
        } catch (const ProgramEnd&) {
        }
    }
    return status;
}
