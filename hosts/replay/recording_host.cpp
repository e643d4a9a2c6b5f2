// recording_host.cpp -- the answers of the wrapped host, encoded and written in chunks
#include "hosts/replay/recording_host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "platform/file_handle.h"
#include "recording/recording_file.h"
#include "recording/recording_reader.h"

namespace {

// A chunk ends at each checkpoint, so that a game killed in play leaves a file that is proven
// to its end. Where no checkpoint comes (outside play, paused), one ends every quarter of a
// second; and one never holds more than so many bytes. That is what a kill may lose.
constexpr double flushInterval = 0.25;
constexpr double checkpointInterval = 1.5;
constexpr size_t flushSize = 4096;
// Within this much of the reader's limit on play, the recording stops at the next checkpoint,
// so that it ends proven; at the limit it stops in any case.
constexpr double lastCheckpointRoom = 2;

class RecordingHost : public Host {
  public:
    RecordingHost(Host& inner, std::unique_ptr<Host> owned, FileHandle file, std::string path);
    ~RecordingHost() override;
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    double monotonicSeconds() override;
    double timeOfDaySeconds() override;
    void sleepUntil(double when) override { inner_.sleepUntil(when); }
    void awaitInput(double until) override { inner_.awaitInput(until); }
    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override;
    void present(const ScreenView& screen) override { inner_.present(screen); }
    void playNote(double start, double pitchHz, double seconds) override {
        inner_.playNote(start, pitchHz, seconds);
    }
    void silence() override { inner_.silence(); }
    void checkpoint(const Checkpoint& checkpoint) override;

  private:
    void writeBytes(const std::vector<uint8_t>& bytes);
    void flush();
    // Keeps a chunk within what a reader takes, however long the program goes without a pump.
    void flushIfFull();
    // Stops recording, once, at the limit of play a reader takes.
    void stopAtLimit();
    bool recording() const { return file_ != nullptr; }

    std::unique_ptr<Host> owned_;  // null when `inner_` is borrowed
    Host& inner_;
    FileHandle file_;
    std::string path_;
    RecordingEncoder encoder_;
    double lastReading_ = 0;
    double lastFlush_ = 0;
    // None yet: until the first, chunks end by the clock.
    double lastCheckpoint_ = -std::numeric_limits<double>::infinity();
    bool monotonicSeen_ = false;
    double firstReading_ = 0;
};

RecordingHost::RecordingHost(Host& inner, std::unique_ptr<Host> owned, FileHandle file,
                             std::string path)
    : owned_(std::move(owned)),
      inner_(inner),
      file_(std::move(file)),
      path_(std::move(path)),
      encoder_(makeRecordingEncoder()) {}

RecordingHost::~RecordingHost() {
    if (!recording())
        return;
    encodeEnd(encoder_);
    flush();
    if (file_ && std::fclose(file_.release()) != 0)
        std::fprintf(stderr, "skyward: %s: %s\n", path_.c_str(), std::strerror(errno));
}

double RecordingHost::monotonicSeconds() {
    const double reading = inner_.monotonicSeconds();
    if (!monotonicSeen_)
        firstReading_ = reading;
    monotonicSeen_ = true;
    if (recording() && reading - firstReading_ > maxRecordedPlaySeconds)
        stopAtLimit();
    if (!recording())
        return reading;
    lastReading_ = reading;
    encodeMonotonic(encoder_, lastReading_);
    flushIfFull();
    return lastReading_;
}

double RecordingHost::timeOfDaySeconds() {
    const double seconds = inner_.timeOfDaySeconds();
    if (!recording())
        return seconds;
    encodeTimeOfDay(encoder_, seconds);
    flushIfFull();
    return seconds;
}

void RecordingHost::pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) {
    const size_t before = events.size();
    inner_.pumpEvents(screen, events);
    if (!recording())
        return;
    encodePump(encoder_, events.data() + before, events.size() - before);
    bool quit = false;
    for (size_t at = before; at < events.size(); ++at)
        quit |= events[at].type == HostEventType::Quit;
    const bool checkpointsCome = lastReading_ - lastCheckpoint_ < checkpointInterval;
    if (quit || (!checkpointsCome && lastReading_ - lastFlush_ >= flushInterval))
        flush();
    flushIfFull();
}

void RecordingHost::checkpoint(const Checkpoint& checkpoint) {
    if (recording()) {
        encodeCheckpoint(encoder_, coveredEndCheckpoint(checkpoint, lastReading_));
        lastCheckpoint_ = lastReading_;
        flush();
        if (lastReading_ - firstReading_ > maxRecordedPlaySeconds - lastCheckpointRoom)
            stopAtLimit();
    }
    inner_.checkpoint(checkpoint);
}

void RecordingHost::stopAtLimit() {
    flush();
    if (!recording())
        return;
    if (std::fclose(file_.release()) != 0) {
        std::fprintf(stderr, "skyward: %s: %s\n", path_.c_str(), std::strerror(errno));
        return;
    }
    std::fprintf(stderr,
                 "skyward: %s: 4 hours of play recorded, the most a recording holds; the "
                 "recording stops here\n",
                 path_.c_str());
}

void RecordingHost::flushIfFull() {
    if (encoder_.pending.size() >= flushSize)
        flush();
}

void RecordingHost::writeBytes(const std::vector<uint8_t>& bytes) {
    if (!file_)
        return;
    // The fflush hands the bytes to the operating system, so they outlive a kill of the process;
    // left in the stdio buffer they would be lost.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size() ||
        std::fflush(file_.get()) != 0) {
        std::fprintf(stderr, "skyward: %s: %s; the recording stops here\n", path_.c_str(),
                     std::strerror(errno));
        // Dropping the file makes later calls return early, so the failure is reported once and no
        // chunk lands after a gap.
        file_.reset();
    }
}

void RecordingHost::flush() {
    lastFlush_ = lastReading_;
    // The chunk is taken even when the file is gone, which empties the pending records and keeps
    // them from growing for the rest of the run.
    if (!encoder_.pending.empty())
        writeBytes(takeChunk(encoder_));
}

// A recording host on `inner`, which `owned` owns when it is not null.
Result<std::unique_ptr<Host>> recordingHost(Host& inner, std::unique_ptr<Host> owned,
                                            const std::string& path,
                                            const RecordingOrigin& origin) {
    FileHandle file(std::fopen(path.c_str(), "wb"));
    const std::vector<uint8_t> header = recordingHeader(origin);
    // The null test comes first, as the other two use the file. Flushing the header here means
    // that a file exists with its header before the first call is recorded.
    if (!file || std::fwrite(header.data(), 1, header.size(), file.get()) != header.size() ||
        std::fflush(file.get()) != 0) {
        return Failure{path + ": " + std::strerror(errno)};
    }
    return std::unique_ptr<Host>(
        std::make_unique<RecordingHost>(inner, std::move(owned), std::move(file), path));
}

}  // namespace

Result<std::unique_ptr<Host>> makeRecordingHost(std::unique_ptr<Host> inner,
                                                const std::string& path,
                                                const RecordingOrigin& origin) {
    // The reference is taken before the pointer is moved, since the order in which arguments are
    // evaluated is not fixed; the host itself stays where it is.
    Host& wrapped = *inner;
    return recordingHost(wrapped, std::move(inner), path, origin);
}

Result<std::unique_ptr<Host>> makeRecordingHost(Host& inner, const std::string& path,
                                                const RecordingOrigin& origin) {
    return recordingHost(inner, nullptr, path, origin);
}
