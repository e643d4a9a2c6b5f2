// screenshot_file.cpp -- numbering, claiming and writing screenshot files
#include "hosts/capture/screenshot_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/capture/image_file.h"
#include "hosts/common/screen_image.h"

namespace {

constexpr int lastNumber = 9999;
constexpr mode_t newFileMode = 0666;

std::string screenshotPath(const std::string& folder, int number) {
    char name[32];  // room for any int, as the compiler checks
    std::snprintf(name, sizeof name, "skyward-%04d.png", number);
    return folder.empty() ? name : folder + "/" + name;
}

// Creates the file if no entry of its name exists: 1 when made, 0 when the name is taken,
// -1 with errno set on any other refusal.
int claim(const std::string& path) {
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return errno == EEXIST ? 0 : -1;
    ::close(descriptor);
    return 1;
}

}  // namespace

Result<std::string> saveScreenshot(const ScreenView& screen, const std::string& folder) {
    for (int number = 1; number <= lastNumber; ++number) {
        const std::string path = screenshotPath(folder, number);
        const int claimed = claim(path);
        if (claimed == 0)
            continue;
        if (claimed < 0)
            return Failure{path + ": " + std::strerror(errno)};
        if (const Status written = writeImageFile(renderScreen(screen), path); !written) {
            ::unlink(path.c_str());
            return Failure{written.error()};
        }
        return path;
    }
    return Failure{screenshotPath(folder, lastNumber) + ": every screenshot number is taken"};
}
