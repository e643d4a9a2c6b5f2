// metrics.h -- the server's counters, gauges and histograms, written in Prometheus's text
// format for /metrics
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

// Seconds, from a fast read to a long replay.
inline const std::vector<double> latencyBounds = {0.001, 0.005, 0.01, 0.05, 0.1,
                                                  0.5,   1,     5,    30,   120};

class Metrics {
  public:
    Metrics();

    void request(const std::string& route, int status, double seconds);
    void verdict(const std::string& reason);
    void replay(double seconds);
    void databaseError();
    // Gauges read when the metrics are written: name, help, and a reader.
    void gauge(const std::string& name, const std::string& help, std::function<double()> read);

    // Every metric in the text exposition format, version 0.0.4.
    std::string text();

  private:
    struct ReadGauge {
        prometheus::Gauge* gauge;
        std::function<double()> read;
    };

    std::shared_ptr<prometheus::Registry> registry_;
    prometheus::Family<prometheus::Counter>& requests_;
    prometheus::Family<prometheus::Histogram>& latencies_;
    prometheus::Family<prometheus::Counter>& verdicts_;
    prometheus::Histogram& replays_;
    prometheus::Counter& databaseErrors_;
    std::mutex gaugesMutex_;
    std::vector<ReadGauge> gauges_;
};
