// test_support.cpp -- helpers shared by the test programs
#include "tests/test_support.h"

#include <sys/wait.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Builds machines, runs shell commands and prepares scratch folders for the tests. runSkyward goes
// through runShell and testFolder through freshDirectory, so output capture and folder clearing
// are each done in one place. A script that fails to parse becomes an exception instead of a
// Result that every caller would have to check.
Script testScript(const std::string& text) {
    Result<Script> script = parseScript(text);
    if (!script)
        throw std::runtime_error(script.error());
    return std::move(script.value());
}

TestMachine::TestMachine(const std::string& scriptText, double startTimeOfDay) {
    host = std::make_unique<HeadlessHost>(testScript(scriptText), startTimeOfDay);
    // The machine is built on the host, so the host must exist first; being declared first, it is
    // also destroyed last.
    pc = std::make_unique<Machine>(*host);
}

std::string reportedMessage(const std::string& stderrText) {
    const std::string prefix = "skyward: ";
    const size_t end = stderrText.find(" in module ");
    if (!stderrText.starts_with(prefix) || end == std::string::npos)
        return stderrText;
    return stderrText.substr(prefix.size(), end - prefix.size());
}

std::string textRow(Machine& pc, int row) {
    const TextGrid& text = pc.vga.text;
    std::string line;
    for (int column = 0; column < text.columns; ++column) {
        const uint8_t cell = text.cells[size_t((row - 1) * text.columns + column)];
        line += cell ? char(cell) : ' ';
    }
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
    // is erased.
    return line.erase(line.find_last_not_of(' ') + 1);
}

RunResult runSkyward(const std::string& arguments, const std::string& directory) {
    return runShell("'" SKYWARD_BINARY "' " + arguments, directory);
}

RunResult runShell(const std::string& shellCommand, const std::string& directory) {
    // The braces make 2>&1 cover every command in the text, and a failed cd skips them all. The
    // directory must not contain a single quote.
    const std::string command = "cd '" + directory + "' && { " + shellCommand + "; } 2>&1";
    RunResult result;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> chunk;
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        result.output.append(chunk.data(), got);
    }
    const int status = pclose(pipe);
    // A shell that did not exit normally has no exit code and reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string freshDirectory(const std::string& name) {
    const std::filesystem::path path = std::filesystem::current_path() / ("scratch-" + name);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
}

std::string testFolder(const std::string& purpose) {
    // Null outside a running test, so call this only from within one.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = purpose + "-" + test->test_suite_name() + "-" + test->name();
    // Parameterized tests have a slash in their names, which would otherwise nest folders.
    for (char& c : name) {
        if (!std::isalnum(uint8_t(c)) && c != '-')
            c = '_';
    }
    return freshDirectory(name);
}

void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readTextFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
