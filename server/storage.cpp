// storage.cpp -- the database named by a URL or a file name
#include "server/storage.h"

#include <iterator>

#include "server/postgres_storage.h"
#include "server/sqlite_storage.h"

// Tells PostgreSQL from SQLite by the prefix alone, so a mistyped URL is opened as a SQLite file,
// and answers the lookups by value and by name from the one periodSpans table.
bool isPostgresUrl(const std::string& database) {
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

std::unique_ptr<Storage> openStorage(const std::string& database, int connections) {
    if (isPostgresUrl(database))
        return openPostgresStorage(database, connections);
    return openSqliteStorage(database, connections);
}

const PeriodSpan& spanOf(Period period) {
    for (const PeriodSpan& span : periodSpans)
        if (span.period == period)
            return span;
    // Reached only by a value outside the enum's names; it gets the last row, whose span of 0 sets
    // no bound.
    return periodSpans[std::size(periodSpans) - 1];
}

const PeriodSpan* periodNamed(std::string_view name) {
    for (const PeriodSpan& span : periodSpans)
        if (span.name == name)
            return &span;
    return nullptr;
}

std::string periodNames() {
    std::string names;
    for (size_t at = 0; at < std::size(periodSpans); ++at) {
        // With three rows, at 1 gets a comma and at 2, where at + 1 is 3, gets " or ".
        if (at > 0)
            names += at + 1 == std::size(periodSpans) ? " or " : ", ";
        names += periodSpans[at].name;
    }
    return names;
}
