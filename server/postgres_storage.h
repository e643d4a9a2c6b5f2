// postgres_storage.h -- the board in a PostgreSQL database that several servers share
#pragma once

#include <memory>
#include <string>

#include "server/storage.h"

// Connects to `url` (a libpq connection URI); throws StorageError with the reason when it
// cannot.
std::unique_ptr<Storage> openPostgresStorage(const std::string& url, int connections);
