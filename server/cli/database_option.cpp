/*
 * Builds the store URL from --database or the data folder's SQLite file, and treats a URL as
 * SQLite only when it starts with "sqlite:". It names databases for messages by path, and can tell
 * whether a SQLite file holds any bytes.
 */
#include "database_option.h"

#include "store.h"

#include <filesystem>

std::string databaseUrl(const DataDir& data, const Arguments& arguments) {
    return arguments.option("--database", sqliteUrl(data.databasePath()));
}

namespace {
const std::string kSqlite = "sqlite:";
bool isSqlite(const std::string& url) {
    return url.rfind(kSqlite, 0) == 0;
}
} // namespace

std::string databaseName(const std::string& url) {
    if (isSqlite(url))
        return url.substr(kSqlite.size());
    return "the PostgreSQL database";
}

bool holdsNoSqliteData(const std::string& url) {
    if (!isSqlite(url))
        return false;
    std::error_code unreadable;
    // A missing or unreadable file sets the error code instead of throwing, so both count as
    // holding no data.
    const auto size = std::filesystem::file_size(url.substr(kSqlite.size()), unreadable);
    return unreadable || size == 0;
}
