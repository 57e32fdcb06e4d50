#include "postgres_store.h"
#include "sqlite_store.h"
#include "store.h"

#include <stdexcept>

namespace {

bool startsWith(const std::string& text, const char* prefix) {
    // rfind starting at position 0 can match only at the start, which makes it a prefix test.
    return text.rfind(prefix, 0) == 0;
}

} // namespace

bool isFileDatabase(const std::string& url) {
    return startsWith(url, "sqlite:");
}

std::unique_ptr<Store> openStore(const std::string& url) {
    if (isFileDatabase(url))
        return std::make_unique<SqliteStore>(url.substr(std::string("sqlite:").size()));
    if (startsWith(url, "postgresql://") || startsWith(url, "postgres://"))
        return std::make_unique<PostgresStore>(url);
    // Not the URL itself: it may hold a password.
    throw std::runtime_error("store: a database URL starts with sqlite:, postgresql:// or "
                             "postgres://");
}
