// file_handle.cpp -- writing a whole file at once, with its failures named
#include "platform/file_handle.h"

#include <cerrno>
#include <cstring>

// Each failure is returned with the path in front. The flush comes before success is reported
// because stdio buffers writes, so a full disk may show only there; ferror catches earlier failed
// writes.
Status writeWholeFile(const std::string& path, const std::function<Status(std::FILE*)>& write) {
    FileHandle file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return Failure{path + ": " + std::strerror(errno)};
    const Status written = write(file.get());
    if (!written)
        return Failure{path + ": " + written.error()};
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
        return Failure{path + ": " + std::strerror(errno)};
    return {};
}
