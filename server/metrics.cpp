// metrics.cpp -- counts kept under one lock; histograms cumulative only when written
#include "server/metrics.h"

#include <charconv>

namespace {

void observe(Histogram& histogram, double value) {
    if (histogram.counts.empty())
        histogram.counts.assign(latencyBounds.size() + 1, 0);
    size_t bucket = 0;
    while (bucket < latencyBounds.size() && value > latencyBounds[bucket])
        ++bucket;
    ++histogram.counts[bucket];
    histogram.sum += value;
    ++histogram.count;
}

// The shortest text that reads back as the same value.
std::string number(double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

void writeHistogram(std::string& out, const std::string& name, const std::string& labels,
                    const Histogram& histogram) {
    const std::string comma = labels.empty() ? "" : ",";
    uint64_t below = 0;
    for (size_t bucket = 0; bucket < latencyBounds.size(); ++bucket) {
        below += histogram.counts.empty() ? 0 : histogram.counts[bucket];
        out += name + "_bucket{" + labels + comma + "le=\"" + number(latencyBounds[bucket]) +
               "\"} " + std::to_string(below) + "\n";
    }
    out += name + "_bucket{" + labels + comma + "le=\"+Inf\"} " + std::to_string(histogram.count) +
           "\n";
    const std::string braces = labels.empty() ? "" : "{" + labels + "}";
    out += name + "_sum" + braces + " " + number(histogram.sum) + "\n";
    out += name + "_count" + braces + " " + std::to_string(histogram.count) + "\n";
}

void header(std::string& out, const std::string& name, const std::string& type,
            const std::string& help) {
    out += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

std::string labelValue(const std::string& value) {
    std::string out;
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

void Metrics::request(const std::string& route, int status, double seconds) {
    std::lock_guard lock(mutex_);
    ++requests_[{route, status}];
    observe(latencies_[route], seconds);
}

void Metrics::verdict(const std::string& reason) {
    std::lock_guard lock(mutex_);
    ++verdicts_[reason];
}

void Metrics::replay(double seconds) {
    std::lock_guard lock(mutex_);
    observe(replays_, seconds);
}

void Metrics::databaseError() {
    std::lock_guard lock(mutex_);
    ++databaseErrors_;
}

void Metrics::gauge(std::string name, std::string help, std::function<double()> read) {
    std::lock_guard lock(mutex_);
    gauges_.push_back({std::move(name), std::move(help), std::move(read)});
}

std::string Metrics::text() {
    std::lock_guard lock(mutex_);
    std::string out;
    header(out, "skyward_requests_total", "counter", "Requests answered, by route and status.");
    for (const auto& [key, count] : requests_)
        out += "skyward_requests_total{route=\"" + labelValue(key.first) + "\",status=\"" +
               std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
    header(out, "skyward_request_seconds", "histogram",
           "Time from a request's start to its answer.");
    for (const auto& [route, histogram] : latencies_)
        writeHistogram(out, "skyward_request_seconds", "route=\"" + labelValue(route) + "\"",
                       histogram);
    header(out, "skyward_verdicts_total", "counter", "Replayed recordings, by verdict.");
    for (const auto& [reason, count] : verdicts_)
        out += "skyward_verdicts_total{verdict=\"" + labelValue(reason) + "\"} " +
               std::to_string(count) + "\n";
    header(out, "skyward_replay_seconds", "histogram", "Time a replay took on its worker.");
    writeHistogram(out, "skyward_replay_seconds", "", replays_);
    header(out, "skyward_database_errors_total", "counter", "Requests the database failed.");
    out += "skyward_database_errors_total " + std::to_string(databaseErrors_) + "\n";
    for (const Gauge& gauge : gauges_) {
        header(out, gauge.name, "gauge", gauge.help);
        out += gauge.name + " " + number(gauge.read()) + "\n";
    }
    return out;
}
