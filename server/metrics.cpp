// metrics.cpp -- prometheus-cpp's registry, with the gauges read as they are written
#include "server/metrics.h"

#include <prometheus/text_serializer.h>

namespace {

using prometheus::BuildCounter;
using prometheus::BuildHistogram;

}  // namespace

Metrics::Metrics()
    : registry_(std::make_shared<prometheus::Registry>()),
      requests_(BuildCounter()
                    .Name("skyward_requests_total")
                    .Help("Requests answered, by route and status.")
                    .Register(*registry_)),
      latencies_(BuildHistogram()
                     .Name("skyward_request_seconds")
                     .Help("Time from a request's start to its answer.")
                     .Register(*registry_)),
      verdicts_(BuildCounter()
                    .Name("skyward_verdicts_total")
                    .Help("Replayed recordings, by verdict.")
                    .Register(*registry_)),
      replays_(BuildHistogram()
                   .Name("skyward_replay_seconds")
                   .Help("Time a replay took on its worker.")
                   .Register(*registry_)
                   .Add({}, latencyBounds)),
      databaseErrors_(BuildCounter()
                          .Name("skyward_database_errors_total")
                          .Help("Requests the database failed.")
                          .Register(*registry_)
                          .Add({})) {}

void Metrics::request(const std::string& route, int status, double seconds) {
    requests_.Add({{"route", route}, {"status", std::to_string(status)}}).Increment();
    latencies_.Add({{"route", route}}, latencyBounds).Observe(seconds);
}

void Metrics::verdict(const std::string& reason) {
    verdicts_.Add({{"verdict", reason}}).Increment();
}

void Metrics::replay(double seconds) {
    replays_.Observe(seconds);
}

void Metrics::databaseError() {
    databaseErrors_.Increment();
}

void Metrics::gauge(const std::string& name, const std::string& help,
                    std::function<double()> read) {
    prometheus::Gauge& gauge =
        prometheus::BuildGauge().Name(name).Help(help).Register(*registry_).Add({});
    std::lock_guard lock(gaugesMutex_);
    gauges_.push_back({&gauge, std::move(read)});
}

std::string Metrics::text() {
    {
        std::lock_guard lock(gaugesMutex_);
        for (const ReadGauge& gauge : gauges_)
            gauge.gauge->Set(gauge.read());
    }
    return prometheus::TextSerializer().Serialize(registry_->Collect());
}
