// data_files.cpp -- looking up data files in the current directory and the installed folder
#include "platform/data_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/machine.h"

namespace {

constexpr char runningProgram[] = "/proc/self/exe";
constexpr char dataFolderFromProgram[] = "../share/skyward";

// An entry of that name is there (or may be: the directory cannot be searched).
bool mayExist(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 || errno != ENOENT;
}

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::string dataFilePath(Machine& pc, std::string_view name) {
    return dataFilePath(pc.dataFolder, name);
}

std::string dataFilePath(const std::string& dataFolder, std::string_view name) {
    std::string local(name);
    const bool plainName =
        !local.empty() && local.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
    if (dataFolder.empty() || !plainName || mayExist(local))
        return local;
    std::string installed = dataFolder + "/" + local;
    return isRegularFile(installed) ? installed : local;
}

std::string installedDataFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink(runningProgram, error);
    if (error)
        return {};
    return (program.parent_path() / dataFolderFromProgram).lexically_normal().string();
}
