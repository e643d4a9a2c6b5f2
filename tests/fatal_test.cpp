// fatal_test.cpp -- the fatal error report on the screen, its key wait, and the program's end
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/tone.h"
#include "platform/vga.h"
#include "tests/test_support.h"

namespace {

// One refresh at 59.94 Hz, about 0.0167 seconds: the tolerance for end times, since a wait may
// notice a script event one refresh late.
constexpr double refreshSlack = 1 / 59.94;

// A headless host that keeps the last picture presented: the report is on it while the
// report waits for its key, before the program's end restores the start-up screen.
class ReportHost : public HeadlessHost {
  public:
    using HeadlessHost::HeadlessHost;
    void present(const ScreenView& screen) override {
        HeadlessHost::present(screen);
        columns = screen.textColumns;
        // Rows are rebuilt for each picture, so a change from 80 to 40 columns leaves no old text
        // behind.
        rows.clear();
        for (int row = 0; row < screen.textRows; ++row) {
            std::string line;
            for (int column = 0; column < screen.textColumns; ++column) {
                const uint8_t cell = screen.textCells[row * screen.textColumns + column];
                // A zero cell counts as a blank, and trailing blanks are trimmed below, so tests
                // can compare rows with plain strings.
                line += cell ? char(cell) : ' ';
            }
            rows.push_back(trimTrailingBlanks(line));
        }
        firstPixel = screen.pixels[0];
    }
    int columns = 0;
    std::vector<std::string> rows;
    uint8_t firstPixel = 0;
};

// Holds copies of what is needed after the machine and host are gone. The default modeAfter
// differs from the start-up text mode, so a check for the restored screen cannot pass by default.
struct Report {
    int status = -1;
    double endedAt = 0;
    std::string error;  // stderr
    std::vector<std::string> rows;
    int columns = 0;
    uint8_t firstPixel = 0;
    DisplayMode modeAfter = Mode320x200x256;
};

// Runs an action on a fresh machine driven by the key script and gathers the outcome. The script
// must supply a key or come to its end, or the report's wait would not finish.
template <typename Action>
Report runReport(const std::string& scriptText, Action&& action) {
    ReportHost host(testScript(scriptText), 12 * 3600.0);
    Machine pc(host);
    Report report;
    // The capture has to surround the whole run, because the report's stderr line is written
    // before programEndStatus returns.
    testing::internal::CaptureStderr();
    report.status = programEndStatus(pc, [&] { action(pc); });
    report.error = testing::internal::GetCapturedStderr();
    report.endedAt = host.monotonicSeconds();
    // These are the rows of the last picture presented, which is still the report although the
    // display mode has already been restored.
    report.rows = host.rows;
    report.columns = host.columns;
    report.firstPixel = host.firstPixel;
    report.modeAfter = pc.vga.mode;
    return report;
}

std::string hexLine(int line) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unsigned(line));
    return text;
}

TEST(FatalReport, WrapsInThe40ColumnGridOverThePicture) {
    int line = 0;
    const Report report = runReport("wait 2\nkey Enter\nwait 1\n", [&](Machine& pc) {
        setDisplayMode(pc, Mode320x200x256);
        fillScreenBox(pc, 0, 0, 319, 199, 5);
        // Cursor positions count from 1, so row 3 is rows[2] in the checks below.
        setTextCursor(pc, 3, 1);
        printText(pc, "SCORE");
        // Must stay directly above the fatalError call; a line inserted between them would make
        // the expected address wrong.
        line = __LINE__ + 1;
        fatalError(pc, "Illegal function call");
    });
    EXPECT_EQ(report.status, 1);
    ASSERT_EQ(report.columns, 40);
    ASSERT_GE(report.rows.size(), 7u);
    EXPECT_EQ(report.rows[2], "SCORE");
    // The module name is cut to eight characters. Message, " in module " and name take 21 + 11 + 8
    // = 40 columns and fill the row exactly, so the address wraps onto the next one.
    EXPECT_EQ(report.rows[3], "Illegal function call in module fatal_te");
    EXPECT_TRUE(
        std::regex_match(report.rows[4], std::regex(" at address [0-9A-F]{4}:" + hexLine(line))))
        << report.rows[4];
    EXPECT_EQ(report.rows[5], "");
    EXPECT_EQ(report.rows[6], "Hit any key to return to system");
    EXPECT_EQ(report.firstPixel, 5) << "the report is drawn over the picture";
    EXPECT_EQ(report.modeAfter, ModeStartupText);
}

TEST(FatalReport, FitsOneRowOfThe80ColumnGridWithAPaddedModuleName) {
    const std::string folder = freshDirectory("fatal-80");
    const Report report = runReport("wait 2\nkey Enter\nwait 1\n", [&](Machine& pc) {
        setDisplayMode(pc, Mode640x480x16);
        printText(pc, "Name of the picture");
        // The folder "missing" is never created, so the open fails inside the files module, and it
        // is that module the report names.
        openBinaryFile(pc, folder + "/missing/picture.gif", 1);
    });
    EXPECT_EQ(report.status, 1);
    ASSERT_EQ(report.columns, 80);
    ASSERT_GE(report.rows.size(), 4u);
    EXPECT_EQ(report.rows[0], "Name of the picture");
    // "files" is padded to eight characters, which with the separating space makes four blanks
    // before "at". The whole text is 54 characters long and fits one row here.
    EXPECT_TRUE(std::regex_match(
        report.rows[1],
        std::regex("Path not found in module files    at address [0-9A-F]{4}:[0-9A-F]{4}")))
        << report.rows[1];
    EXPECT_EQ(report.rows[2], "");
    EXPECT_EQ(report.rows[3], "Hit any key to return to system");
    // The stderr line carries the same text as the screen and adds the C++ file name and the
    // decimal line number in brackets.
    EXPECT_TRUE(std::regex_search(
        report.error, std::regex("^skyward: Path not found in module files    at address "
                                 "[0-9A-F]{4}:[0-9A-F]{4} \\(files\\.cpp line [0-9]+\\)\n$")))
        << report.error;
}

TEST(FatalReport, DifferentFunctionsOfAModuleGetDifferentAddresses) {
    auto addressOf = [](auto&& action) {
        const Report report = runReport("wait 1\nkey a\nwait 1\n", action);
        // "at address " is 11 characters long and the address itself 9, four digits on each side
        // of the colon.
        const size_t at = report.error.find("at address ");
        return report.error.substr(at + 11, 9);
    };
    const std::string readAddress = addressOf([](Machine& pc) {
        uint8_t byte = 0;
        readBytes(pc, 9, &byte, 1);
    });
    const std::string openAddress = addressOf([](Machine& pc) { openBinaryFile(pc, "", 1); });
    // Just the four digits before the colon are compared. The ones after it come from the line
    // number and would differ between two functions anyway.
    EXPECT_NE(readAddress.substr(0, 4), openAddress.substr(0, 4));
}

struct KeyWaitCase {
    const char* name;
    const char* script;
    double endsAt;  // when the key that ends the report comes
};

class FatalKeyWait : public testing::TestWithParam<KeyWaitCase> {};

TEST_P(FatalKeyWait, EndsOnTheFirstKeyAfterThePause) {
    const KeyWaitCase& wait = GetParam();
    const Report report = runReport(wait.script, [](Machine& pc) {
        // Lets a little time pass before the error, so that a key scripted at 0.01 seconds is
        // already waiting when the report starts.
        waitUntil(pc, 0.05);
        fatalError(pc, "Overflow");
    });
    EXPECT_EQ(report.status, 1);
    // Long waits see the script's events at the next emulated refresh.
    EXPECT_NEAR(report.endedAt, wait.endsAt, refreshSlack);
}

// Keys typed before the report or during its pause are discarded: in the third case b at 0.3 is
// ignored and c at 0.3 + 2 = 2.3 ends the wait. Shift by itself is not a key press here. When the
// script runs out, the wait ends at that moment, even within the pause, and the status is still 1.
INSTANTIATE_TEST_SUITE_P(
    FatalReport, FatalKeyWait,
    testing::Values(
        KeyWaitCase{"a_key_at_last", "wait 4\nkey a\nwait 1\n", 4.0},
        KeyWaitCase{"typed_before_the_report", "wait 0.01\nkey b\nwait 3\nkey c\nwait 1\n", 3.01},
        KeyWaitCase{"typed_during_the_pause", "wait 0.3\nkey b\nwait 2\nkey c\nwait 1\n", 2.3},
        KeyWaitCase{"shift_alone_does_not_count", "wait 1\nkey LShift\nwait 1\nkey Enter\nwait 1\n",
                    2.0},
        KeyWaitCase{"script_ends_during_the_pause", "wait 0.2\n", 0.2},
        KeyWaitCase{"script_ends_while_waiting", "wait 3\n", 3.0}),
    [](const testing::TestParamInfo<KeyWaitCase>& info) { return info.param.name; });

TEST(ProgramEnd, RestoresTheStartUpScreenStopsTonesAndClosesFiles) {
    const std::string folder = freshDirectory("fatal-end");
    HeadlessHost host(idleScript(5), 12 * 3600.0);
    Machine pc(host);
    // Sets up one thing of each kind to undo: a graphics mode, an open file and a sounding tone.
    setDisplayMode(pc, Mode640x480x16);
    openBinaryFile(pc, folder + "/open.bin", 1);
    playTone(pc, 800, 1);
    EXPECT_EQ(programEndStatus(pc, [&] { endProgram(pc); }), 0);
    EXPECT_EQ(pc.vga.mode, ModeStartupText);
    EXPECT_TRUE(pc.files.open.empty());
    EXPECT_TRUE(pc.tones.notes.empty());
    // An assertion that stops the test, because back() on an empty log would be undefined.
    ASSERT_FALSE(host.toneLog().empty());
    EXPECT_EQ(host.toneLog().back().seconds, 0) << "the speaker was silenced";
}

// The end action is a plain function pointer, which the lambdas below convert to because they
// capture nothing.
struct FailingCloseCase {
    const char* name;
    void (*end)(Machine& pc);
    std::vector<std::string> messages;  // the reports, in order
    double endsAt;                      // when the key that ends the last one comes
};

std::vector<std::string> reportedMessages(const std::string& stderrText) {
    std::vector<std::string> messages;
    size_t start = 0;
    // Cuts stderr at each newline, so two reports give two messages in order. Text after the last
    // newline would be dropped.
    for (size_t end; (end = stderrText.find('\n', start)) != std::string::npos; start = end + 1)
        messages.push_back(reportedMessage(stderrText.substr(start, end - start)));
    return messages;
}

// A file whose descriptor was closed behind the file table's back: its close at the
// program's end fails.
class FailingClose : public testing::TestWithParam<FailingCloseCase> {};

TEST_P(FailingClose, IsReportedOnceAndEndsWithStatusOne) {
    const std::string folder = testFolder("failing-close");
    // The keys come at 1 and 2 seconds, one for each possible report. The long wait at the end
    // keeps the script from running out, so the end time tells how many reports waited for a key.
    const Report report = runReport("wait 1\nkey a\nwait 1\nkey b\nwait 5\n", [&](Machine& pc) {
        setDisplayMode(pc, Mode640x480x16);
        openBinaryFile(pc, folder + "/open.bin", 1);
        ::close(pc.files.open.front().descriptor);
        GetParam().end(pc);
    });
    // Even endProgram, which otherwise gives 0, ends with 1 once closing a file has failed.
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(reportedMessages(report.error), GetParam().messages);
    EXPECT_NEAR(report.endedAt, GetParam().endsAt, refreshSlack);
    EXPECT_EQ(report.modeAfter, ModeStartupText);
}

// In the second case the failed close gets a report and a key wait of its own after the first, so
// the end moves from 1 to 2 seconds. It appears once and does not set off a further report.
INSTANTIATE_TEST_SUITE_P(
    ProgramEnd, FailingClose,
    testing::Values(FailingCloseCase{"at_a_normal_end",
                                     [](Machine& pc) { endProgram(pc); },
                                     {"Bad file name or number"},
                                     1.0},
                    FailingCloseCase{"after_a_fatal_report",
                                     [](Machine& pc) { fatalError(pc, "Overflow"); },
                                     {"Overflow", "Bad file name or number"},
                                     2.0}),
    [](const testing::TestParamInfo<FailingCloseCase>& info) { return info.param.name; });

// The script running out acts as the close request: the wait until 10 is abandoned at 0.5 seconds
// without a report.
TEST(ProgramEnd, ACloseRequestEndsWithStatusZero) {
    TestMachine machine("wait 0.5\n");
    EXPECT_EQ(programEndStatus(*machine, [&] { waitUntil(*machine, 10); }), 0);
    EXPECT_NEAR(machine.host->monotonicSeconds(), 0.5, refreshSlack);
}

}  // namespace
