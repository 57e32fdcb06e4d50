#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

// A prepared statement with bound values; finalised when it goes out of scope. Kept prepared
// across rows (reset()) where one statement runs many times.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(const std::string& value) {
        sqlite3_bind_text(statement_, ++bound_, value.data(), int(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(long long value) {
        sqlite3_bind_int64(statement_, ++bound_, value);
        return *this;
    }
    // Binds the value to the parameter of that name ("$1"), wherever in the SQL it stands.
    Statement& bind(const char* name, const std::string& value) {
        sqlite3_bind_text(statement_, sqlite3_bind_parameter_index(statement_, name), value.data(),
                          int(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True while a row is there to read.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(db_));
        return false;
    }
    // Ready to bind and run again.
    void reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        bound_ = 0;
    }
    std::string text(int column) const {
        const auto* value = sqlite3_column_text(statement_, column);
        return value ? std::string(reinterpret_cast<const char*>(value),
                                   size_t(sqlite3_column_bytes(statement_, column)))
                     : std::string();
    }
    long long integer(int column) const { return sqlite3_column_int64(statement_, column); }
    int columns() const { return sqlite3_column_count(statement_); }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    int bound_ = 0;
};

// Runs SQL that takes no values (schema, transaction control).
inline void execute(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("store: " + message);
    }
}
