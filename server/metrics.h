// metrics.h -- the server's counters, gauges and histograms, written in Prometheus's text
// format for /metrics
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Seconds, from a fast read to a long replay.
inline const std::vector<double> latencyBounds = {0.001, 0.005, 0.01, 0.05, 0.1,
                                                  0.5,   1,     5,    30,   120};

struct Histogram {
    std::vector<uint64_t> counts;  // one per bound, then one past the last
    double sum = 0;
    uint64_t count = 0;
};

class Metrics {
  public:
    void request(const std::string& route, int status, double seconds);
    void verdict(const std::string& reason);
    void replay(double seconds);
    void databaseError();
    // Gauges read when the metrics are written: name, help, and a reader.
    void gauge(std::string name, std::string help, std::function<double()> read);

    // Every metric in the text exposition format, version 0.0.4.
    std::string text();

  private:
    std::mutex mutex_;
    std::map<std::pair<std::string, int>, uint64_t> requests_;
    std::map<std::string, Histogram> latencies_;
    std::map<std::string, uint64_t> verdicts_;
    Histogram replays_;
    uint64_t databaseErrors_ = 0;
    struct Gauge {
        std::string name;
        std::string help;
        std::function<double()> read;
    };
    std::vector<Gauge> gauges_;
};

// A label's value as the format quotes it: backslash, double quote and line end escaped.
std::string labelValue(const std::string& value);
