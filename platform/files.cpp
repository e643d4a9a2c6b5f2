// files.cpp -- numbered files over POSIX descriptors, and memory-image loading
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fatal.h"
#include "platform/machine.h"

namespace {

// Read and write for everyone, less the process's umask: the usual mode of a new file.
constexpr mode_t newFileMode = 0666;

// The report's message for a refusal of the file system.
const char* refusalMessage(int error) {
    // ENOENT counts as a path error here, so callers that tell a missing file from a missing
    // directory must test for it before they come to this table.
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "Path not found";
        case EACCES:
        case EPERM:
        case EROFS:
            return "Permission denied";
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return "Disk full";
        case EMFILE:
        case ENFILE:
            return "Too many files";
        case EISDIR:
        case ELOOP:
        case ETXTBSY:
        case EBUSY:
            return "Path/File access error";
        case ENAMETOOLONG:
        case EINVAL:
            return "Bad file name";
        case EBADF:
            return "Bad file name or number";
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            return "Disk not ready";
        case EBADMSG:
        case EUCLEAN:
            return "Disk-media error";
        default:
            return "Device I/O error";
    }
}

// The error comes in as an argument because errno may be overwritten by any call made between the
// failure and the report.
[[noreturn]] void refuse(Machine& pc, int error) {
    fatalError(pc, refusalMessage(error));
}

void checkNumber(Machine& pc, int16_t number) {
    if (number < 1 || number > maxFileNumber)
        fatalError(pc, "Bad file name or number");
}

// The name as a C string; empty names and names holding a NUL are no file names.
std::string pathOf(Machine& pc, std::string_view name) {
    // Without the NUL test, c_str() would end the name early: "a", NUL, "b" would open the file
    // "a".
    if (name.empty() || name.find('\0') != std::string_view::npos)
        fatalError(pc, "Bad file name");
    return std::string(name);
}

// The pointer goes into the vector of open files, so it must not be kept across addFile or
// closeFile, which can move the entries.
OpenFile* findFile(Machine& pc, int16_t number) {
    for (OpenFile& file : pc.files.open) {
        if (file.number == number)
            return &file;
    }
    return nullptr;
}

OpenFile& openFileNumbered(Machine& pc, int16_t number) {
    checkNumber(pc, number);
    OpenFile* file = findFile(pc, number);
    if (!file)
        fatalError(pc, "Bad file name or number");
    return *file;
}

int openRetrying(const std::string& path, int flags) {
    int descriptor = -1;
    do {
        // The mode matters only when flags hold O_CREAT. A signal can interrupt open before it
        // finishes, which is no refusal, so it is tried again.
        descriptor = ::open(path.c_str(), flags | O_CLOEXEC, newFileMode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

void closeQuietly(int descriptor) {
    if (descriptor >= 0)
        ::close(descriptor);
}

// A descriptor that turned out to name a directory is refused as a file.
void refuseDirectory(Machine& pc, int descriptor) {
    // Opening a directory with O_RDONLY succeeds, so only fstat reveals it. The descriptor is
    // closed first because fatalError throws and the descriptor is not in the table yet, where
    // closeAllFiles would find it.
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        closeQuietly(descriptor);
        fatalError(pc, "Path/File access error");
    }
}

// Whether the directory part of `path` exists, so that ENOENT means the file itself is missing.
bool directoryOfExists(const std::string& path) {
    // "data/a.bin" gives "data", "/a.bin" gives "/" and "a.bin" gives the current directory.
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path.substr(0, slash);
    struct stat status {};
    return ::stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Reads until count bytes or the end of the file; -1 with errno set on a refusal.
int32_t readFully(int descriptor, uint8_t* destination, int32_t count) {
    int32_t got = 0;
    while (got < count) {
        // One read may deliver less than asked, so each pass asks for the remainder: after 300 of
        // 1000 bytes it asks for 700 at offset 300. Only a read of 0 bytes means the end of the
        // file.
        const ssize_t part = ::read(descriptor, destination + got, size_t(count - got));
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0)
            return -1;
        if (part == 0)
            break;
        got += int32_t(part);
    }
    return got;
}

// From here on the table owns the descriptor, and closeFile or closeAllFiles closes it. A
// descriptor of -1 is stored too, for a missing input file.
void addFile(Machine& pc, int16_t number, int descriptor, bool writable, std::string path) {
    pc.files.open.push_back({number, descriptor, writable, std::move(path)});
}

// Called before the file is opened, so a refused number neither creates a file on disk nor leaves
// a descriptor without an owner.
void checkFree(Machine& pc, int16_t number) {
    checkNumber(pc, number);
    if (findFile(pc, number))
        fatalError(pc, "File already open");
}

}  // namespace

// The number is not reserved: a second call before the file is opened gives the same one. With 1
// and 3 in use the answer is 2.
int16_t freeFileNumber(Machine& pc) {
    for (int16_t number = 1; number <= maxFileNumber; ++number) {
        if (!findFile(pc, number))
            return number;
    }
    fatalError(pc, "Too many files");
}

void openBinaryFile(Machine& pc, std::string_view name, int16_t number) {
    checkFree(pc, number);
    std::string path = pathOf(pc, name);
    const int descriptor = openRetrying(path, O_RDWR | O_CREAT);
    if (descriptor < 0)
        refuse(pc, errno);
    refuseDirectory(pc, descriptor);
    addFile(pc, number, descriptor, true, std::move(path));
}

void openInputFile(Machine& pc, std::string_view name, int16_t number) {
    checkFree(pc, number);
    std::string path = pathOf(pc, name);
    const int descriptor = openRetrying(path, O_RDONLY);
    if (descriptor < 0) {
        // Kept now because the stat inside directoryOfExists may change errno.
        const int error = errno;
        // ENOENT can mean a missing file or a missing directory. Only the missing file is let
        // through, and it is added below with descriptor -1.
        if (error != ENOENT || !directoryOfExists(path))
            refuse(pc, error);
    } else {
        refuseDirectory(pc, descriptor);
    }
    addFile(pc, number, descriptor, false, std::move(path));
}

int32_t readBytes(Machine& pc, int16_t number, uint8_t* destination, int32_t count) {
    const OpenFile& file = openFileNumbered(pc, number);
    if (count < 0)
        fatalError(pc, "Illegal function call");
    int32_t got = 0;
    // A missing input file skips the read and leaves got at 0, so the whole destination is zeroed
    // below.
    if (file.descriptor >= 0) {
        got = readFully(file.descriptor, destination, count);
        if (got < 0)
            refuse(pc, errno);
    }
    // If 4 of 10 bytes came from the file, bytes 4 to 9 are set to zero, so the caller never sees
    // old contents of its buffer.
    std::fill(destination + got, destination + count, uint8_t(0));
    return got;
}

void writeBytes(Machine& pc, int16_t number, const uint8_t* source, int32_t count) {
    const OpenFile& file = openFileNumbered(pc, number);
    // This also keeps descriptor -1 away from write, since only openInputFile stores it and it
    // marks the entry as not writable.
    if (!file.writable)
        fatalError(pc, "Bad file mode");
    if (count < 0)
        fatalError(pc, "Illegal function call");
    int32_t written = 0;
    while (written < count) {
        const ssize_t part = ::write(file.descriptor, source + written, size_t(count - written));
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0)
            refuse(pc, errno);
        // A write that takes nothing and gives no error would otherwise keep this loop running for
        // ever.
        if (part == 0)
            fatalError(pc, "Disk full");
        written += int32_t(part);
    }
}

void truncateFile(Machine& pc, int16_t number) {
    const OpenFile& file = openFileNumbered(pc, number);
    if (!file.writable)
        fatalError(pc, "Bad file mode");
    // Seeking by 0 from the current position moves nothing and returns the position, which becomes
    // the new length: at position 100 of a 300-byte file, bytes 0 to 99 stay.
    const off_t position = ::lseek(file.descriptor, 0, SEEK_CUR);
    if (position < 0)
        refuse(pc, errno);
    int result = 0;
    do {
        result = ::ftruncate(file.descriptor, position);
    } while (result < 0 && errno == EINTR);
    if (result < 0)
        refuse(pc, errno);
}

void closeFile(Machine& pc, int16_t number) {
    checkNumber(pc, number);
    std::vector<OpenFile>& open = pc.files.open;
    const auto file = std::find_if(open.begin(), open.end(),
                                   [&](const OpenFile& each) { return each.number == number; });
    if (file == open.end())
        return;
    // Copied out because erase destroys the entry. The entry goes before the close, so a close
    // that is refused leaves no stale descriptor for closeAllFiles to close again.
    const int descriptor = file->descriptor;
    open.erase(file);
    // A failed close may have lost written data: that is reported, never retried (the
    // descriptor is gone either way).
    if (descriptor >= 0 && ::close(descriptor) < 0 && errno != EINTR)
        refuse(pc, errno);
}

void closeAllFiles(Machine& pc) {
    // One failed close must not keep the other files open, so the loop goes on and only the first
    // error is reported at the end.
    int firstError = 0;
    for (const OpenFile& file : pc.files.open) {
        if (file.descriptor >= 0 && ::close(file.descriptor) < 0 && errno != EINTR &&
            firstError == 0) {
            firstError = errno;
        }
    }
    // Cleared before refuse can throw, so a later call finds no descriptors that are already
    // closed.
    pc.files.open.clear();
    if (firstError != 0)
        refuse(pc, firstError);
}

void loadMemoryImage(Machine& pc, std::string_view name, uint8_t* destination, int32_t capacity) {
    const std::string path = pathOf(pc, name);
    const int descriptor = openRetrying(path, O_RDONLY);
    if (descriptor < 0) {
        const int error = errno;
        // Unlike openInputFile, a missing file is an error here, with its own message when its
        // directory exists.
        if (error == ENOENT && directoryOfExists(path))
            fatalError(pc, "File not found");
        refuse(pc, error);
    }
    refuseDirectory(pc, descriptor);
    MemoryImageHeader header{};
    int32_t got = readFully(descriptor, header.data(), memoryImageHeaderBytes);
    bool complete = got == memoryImageHeaderBytes;
    if (complete) {
        const int32_t length = memoryImageLength(header);
        // With a length of 1000 and a capacity of 600, 600 bytes are read and the comparison with
        // 1000 below marks the image incomplete. A negative capacity counts as 0.
        const int32_t wanted = std::min(length, std::max(capacity, 0));
        got = readFully(descriptor, destination, wanted);
        complete = got == length;
    }
    // A got of -1 can come from the header or the payload read. errno is taken before close can
    // change it, and the report waits until the descriptor is closed, because refuse throws.
    const int readError = got < 0 ? errno : 0;
    ::close(descriptor);
    if (readError != 0)
        refuse(pc, readError);
    if (!complete)
        fatalError(pc, "Bad file mode");
}
