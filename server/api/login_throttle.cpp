#include "login_throttle.h"

#include "schema.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace {

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

using StatementPointer = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Prepares the statement and binds the values in order (text or integer).
template <typename... Values>
StatementPointer prepared(sqlite3* db, const char* sql, const Values&... values) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("login throttle: ") + sqlite3_errmsg(db));
    StatementPointer owned(statement, sqlite3_finalize);
    int index = 0;
    const auto bind = [&](const auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
            sqlite3_bind_text(statement, ++index, value.data(), int(value.size()),
                              SQLITE_TRANSIENT);
        else
            sqlite3_bind_int64(statement, ++index, value);
    };
    (bind(values), ...);
    return owned;
}

// Steps once; true when a row is there to read.
bool step(sqlite3* db, sqlite3_stmt* statement) {
    const int result = sqlite3_step(statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        throw std::runtime_error(std::string("login throttle: ") + sqlite3_errmsg(db));
    return result == SQLITE_ROW;
}

} // namespace

LoginThrottle::LoginThrottle(const std::string& databasePath) {
    if (sqlite3_open_v2(databasePath.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("login throttle: cannot open " + databasePath + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    try {
        execute("PRAGMA journal_mode=WAL");
        migrate(db_); // its table is one of the store's
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

LoginThrottle::~LoginThrottle() {
    sqlite3_close(db_);
}

void LoginThrottle::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw std::runtime_error("login throttle: " + message);
    }
}

std::int64_t LoginThrottle::countChecks(const std::string& shopId, std::int64_t since) {
    const auto count = prepared(
        db_, "SELECT count(*) FROM login_checks WHERE shop_id = ? AND at_ms > ?", shopId, since);
    step(db_, count.get());
    return sqlite3_column_int64(count.get(), 0);
}

std::optional<LoginThrottle::Reservation> LoginThrottle::reserve(const std::string& shopId) {
    std::lock_guard lock(mutex_);
    const std::int64_t now = nowMs();
    const std::int64_t since = now - kWindow.count();
    execute("BEGIN IMMEDIATE");
    try {
        step(db_, prepared(db_, "DELETE FROM login_checks WHERE at_ms <= ?", since).get());
        const std::int64_t taken = countChecks(shopId, since);
        std::optional<Reservation> reservation;
        if (taken < kMaxChecks) {
            step(db_, prepared(db_, "INSERT INTO login_checks (shop_id, at_ms) VALUES (?, ?)",
                               shopId, now)
                          .get());
            reservation = Reservation{sqlite3_last_insert_rowid(db_), taken + 1 == kMaxChecks};
        }
        execute("COMMIT");
        return reservation;
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void LoginThrottle::giveBack(const Reservation& reservation) {
    std::lock_guard lock(mutex_);
    step(db_, prepared(db_, "DELETE FROM login_checks WHERE id = ?", reservation.id).get());
}
