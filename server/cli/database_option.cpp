#include "database_option.h"

#include "store.h"

std::string databaseUrl(const DataDir& data, const Arguments& arguments) {
    return arguments.option("--database", sqliteUrl(data.databasePath()));
}

std::string databaseName(const std::string& url) {
    const std::string sqlite = "sqlite:";
    if (url.rfind(sqlite, 0) == 0)
        return url.substr(sqlite.size());
    return "the PostgreSQL database";
}
