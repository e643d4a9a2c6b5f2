// data_files.h -- where the game's data files are found: the current directory, then the
// installed data folder
#pragma once

#include <string>
#include <string_view>

struct Machine;

// The path to open for the data file `name`: the name itself when the current directory has
// an entry of that name (or cannot be searched), when the name is empty or holds a '/' or a
// NUL, or when the machine has no data folder; else the file of that name in the machine's data
// folder when that is a regular file; else the name itself, so that opening it reports the missing
// file as usual. Data files are only ever read from the data folder.
std::string dataFilePath(Machine& pc, std::string_view name);
// The same for a machine whose data folder is `dataFolder`.
std::string dataFilePath(const std::string& dataFolder, std::string_view name);

// The data folder of an installed game, `share/skyward` beside the `bin` folder that holds
// the running program (so a moved installation still finds its files); empty when the
// program's own path cannot be read.
std::string installedDataFolder();
