// operations.h -- what the board's operators and their tools ask: /healthz (the process is up),
// /readyz (the database answers and the verifiers take work), /metrics (Prometheus's format)
#pragma once

#include "server/http_server.h"
#include "server/metrics.h"
#include "server/storage.h"
#include "server/verify_pool.h"

struct Operations {
    Storage& storage;
    VerifyPool& verifier;
    Metrics& metrics;
};

void addOperationsRoutes(HttpRoutes& routes, Operations& operations);
