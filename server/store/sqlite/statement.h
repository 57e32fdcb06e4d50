#pragma once

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

// A prepared statement with bound values; finalised when it goes out of scope. Kept prepared
// across rows (reset()) where one statement runs many times.
class Statement {
public:
    // persistent: the statement is kept for the connection's life (SQLite then allocates it
    // apart from its short-lived lookaside memory).
    Statement(sqlite3* db, const char* sql, bool persistent = false) : db_(db) {
        if (sqlite3_prepare_v3(db, sql, -1, persistent ? SQLITE_PREPARE_PERSISTENT : 0, &statement_,
                               nullptr) != SQLITE_OK)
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

// The connection's statements, each prepared on its first use and kept: the hot paths (a
// lookup, a goods add, a count, a login check) run the same few statements over and over, and
// parsing and planning one costs more than running it.
class StatementCache {
public:
    explicit StatementCache(sqlite3* db) : db_(db) {}

    // A statement in use. When the use ends it is reset: its read ends (an idle statement
    // must not hold a snapshot that hides other connections' commits) and its values clear.
    class Use {
    public:
        Use(Statement& statement, bool& inUse, std::unique_ptr<Statement> ownOne = nullptr)
            : statement_(statement), inUse_(inUse), ownOne_(std::move(ownOne)) {
            inUse_ = true;
        }
        ~Use() {
            statement_.reset();
            if (!ownOne_)
                inUse_ = false;
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        Statement* operator->() const { return &statement_; }

    private:
        Statement& statement_;
        bool& inUse_;
        std::unique_ptr<Statement> ownOne_; // when the kept one was busy
    };

    // A statement taken while the same one is still being read (a caller's row handler that
    // runs it again) gets a fresh statement of its own.
    Use use(const char* sql) {
        const auto found = kept_.find(sql);
        if (found == kept_.end()) {
            ++preparations_;
            auto statement = std::make_unique<Statement>(db_, sql, true);
            Kept& kept = kept_[sql];
            kept.statement = std::move(statement);
            return Use(*kept.statement, kept.inUse);
        }
        if (found->second.inUse) {
            ++preparations_;
            auto ownOne = std::make_unique<Statement>(db_, sql);
            Statement& statement = *ownOne;
            return Use(statement, found->second.inUse, std::move(ownOne));
        }
        return Use(*found->second.statement, found->second.inUse);
    }
    long long preparations() const { return preparations_; }
    // Before the connection closes: SQLite closes no connection with statements left.
    void clear() { kept_.clear(); }

private:
    struct Kept {
        std::unique_ptr<Statement> statement;
        bool inUse = false;
    };
    sqlite3* db_;
    std::unordered_map<std::string, Kept> kept_;
    long long preparations_ = 0;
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
