// storage.cpp -- the database named by a URL or a file name
#include "server/storage.h"

#include "server/postgres_storage.h"
#include "server/sqlite_storage.h"

bool isPostgresUrl(const std::string& database) {
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

std::unique_ptr<Storage> openStorage(const std::string& database, int connections) {
    if (isPostgresUrl(database))
        return openPostgresStorage(database, connections);
    return openSqliteStorage(database, connections);
}
