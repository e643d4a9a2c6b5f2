// game_runs.cpp -- data files for runs of the binary, and its trace
#include "tests/game_runs.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

const std::array<const char*, 9> dataFileNames = {"title.gif",  "Ship.put",   "Shipld.put",
                                                  "ShipLB.put", "ShipLA.put", "ShipRA.put",
                                                  "ShipRB.put", "ShipRC.put", "ShipRD.put"};

// The target folder must already exist. A missing source file makes fs::copy_file throw, since no
// error code is passed, and existing copies are overwritten so a scratch folder can be used again.
void copyDataFiles(const std::string& folder) {
    for (const char* name : dataFileNames) {
        fs::copy_file(fs::path(SKYWARD_DATA_DIR) / name, fs::path(folder) / name,
                      fs::copy_options::overwrite_existing);
    }
}

namespace {

// Fifteen columns are required, though the one at index 4 is not kept in TraceRow.
constexpr int traceColumns = 15;

// Splits at each comma, with no quoting. Starting from one empty field keeps empty columns: "1,,3"
// gives "1", "" and "3", so a frame without a key still has its column.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// On failure `row` may be half overwritten, so the caller must drop it.
bool parseRow(const std::string& line, TraceRow& row) {
    const std::vector<std::string> f = fieldsOf(line);
    if (f.size() != traceColumns)
        return false;
    // The number conversions throw on text that is no number or is out of range; both exceptions
    // derive from std::exception.
    try {
        row.round = std::stoi(f[0]);
        row.frame = std::stoi(f[1]);
        row.clock = std::stod(f[2]);
        row.key = f[3];
        row.heading = std::stoi(f[5]);
        row.shipX = std::stof(f[6]);
        row.shipY = std::stof(f[7]);
        row.speed = std::stof(f[8]);
        row.timeStep = std::stof(f[9]);
        row.energy = std::stoi(f[10]);
        row.progress = std::stoi(f[11]);
        row.timeScale = std::stof(f[12]);
        row.frameRate = std::stoi(f[13]);
        row.secondsCounted = std::stoi(f[14]);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::string frameName(const TraceRow& row) {
    return "round " + std::to_string(row.round) + " frame " + std::to_string(row.frame);
}

}  // namespace

std::vector<TraceRow> readTrace(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    std::vector<TraceRow> trace;
    TraceRow row;
    // One `row` serves for all lines, as a successful parse sets every field. A file that could
    // not be opened gives an empty trace.
    while (std::getline(file, line) && parseRow(line, row))
        trace.push_back(row);
    return trace;
}

std::vector<std::string> traceFaults(const std::vector<TraceRow>& trace) {
    std::vector<std::string> faults;
    for (size_t at = 0; at < trace.size(); ++at) {
        const TraceRow& row = trace[at];
        if (row.frameRate <= 0)
            faults.push_back(frameName(row) + ": frame rate " + std::to_string(row.frameRate));
        // Written as a negation so that a NaN time step is reported too.
        if (!(row.timeStep > 0))
            faults.push_back(frameName(row) + ": time step " + std::to_string(row.timeStep));
        // The nine headings are 30, 45, 60 and so on up to 150.
        if (row.heading < 30 || row.heading > 150 || row.heading % 15 != 0)
            faults.push_back(frameName(row) + ": heading " + std::to_string(row.heading));
        // Flying on lowers shipY. The first frame of a round is not compared, because its
        // predecessor belongs to another round.
        if (at > 0 && trace[at - 1].round == row.round && row.shipY > trace[at - 1].shipY) {
            faults.push_back(frameName(row) + ": shipY back from " +
                             std::to_string(trace[at - 1].shipY) + " to " +
                             std::to_string(row.shipY));
        }
    }
    return faults;
}

bool endsTheGame(const TraceRow& row) {
    return row.key == "27" || row.energy <= 0;
}
