// sqlite_storage.h -- the board in one SQLite file: WAL mode, each commit synced to disk
#pragma once

#include <memory>
#include <string>

#include "server/storage.h"

// Opens (or makes) the file `path`; throws StorageError with the reason when it cannot.
std::unique_ptr<Storage> openSqliteStorage(const std::string& path, int connections);
// Copies the board in the file `from` to the file `to` with SQLite's online backup, while
// servers may be writing to it; throws StorageError when it cannot.
void backupSqlite(const std::string& from, const std::string& to);
