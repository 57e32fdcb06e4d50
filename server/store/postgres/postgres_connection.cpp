#include "postgres_connection.h"

#include <libpq-fe.h>

#include <stdexcept>

namespace {

std::runtime_error failure(pg_conn* connection) {
    return std::runtime_error(std::string("store: ") + PQerrorMessage(connection));
}

// Parameters in text form; PostgreSQL casts each to the type its place needs. A text value
// is passed as a C string, so a NUL inside it would cut it short without a word: such a
// value is refused instead of being stored other than it was sent.
std::vector<const char*> parameterPointers(const std::vector<std::string>& values) {
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const std::string& value : values) {
        if (value.find('\0') != std::string::npos)
            throw std::invalid_argument("store: a text holds a NUL character");
        pointers.push_back(value.c_str());
    }
    return pointers;
}

bool succeeded(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE;
}

// Notices ("relation already exists, skipping") are not the operator's business.
void dropNotice(void*, const char*) {}

} // namespace

PostgresResult::PostgresResult(pg_result* result) : result_(result, PQclear) {}

int PostgresResult::columns() const {
    return PQnfields(result_.get());
}

int PostgresResult::rows() const {
    return PQntuples(result_.get());
}

std::string PostgresResult::text(int row, int column) const {
    return std::string(PQgetvalue(result_.get(), row, column),
                       size_t(PQgetlength(result_.get(), row, column)));
}

PostgresConnection::PostgresConnection(const std::string& url)
    : connection_(PQconnectdb(url.c_str())) {
    if (PQstatus(connection_) != CONNECTION_OK) {
        const std::runtime_error error(std::string("store: cannot connect to PostgreSQL: ") +
                                       PQerrorMessage(connection_));
        PQfinish(connection_);
        throw error;
    }
    PQsetNoticeProcessor(connection_, dropNotice, nullptr);
    try {
        configureSession();
    } catch (...) {
        PQfinish(connection_);
        throw;
    }
}

// The service's statements are short and planned for index reads. JIT compiling kicks in on
// a plan's estimated cost alone, and for the owner's pages it took 15 to 20 ms per statement
// to compile what then ran for less than that.
void PostgresConnection::configureSession() {
    execute("SET jit = off");
}

PostgresConnection::~PostgresConnection() {
    PQfinish(connection_);
}

void PostgresConnection::reconnectIfLost() {
    if (PQstatus(connection_) != CONNECTION_BAD)
        return;
    PQreset(connection_);
    prepared_.clear(); // they went with the old connection, and so did the settings
    if (PQstatus(connection_) == CONNECTION_OK)
        configureSession();
}

PostgresResult PostgresConnection::run(const char* sql, const std::vector<std::string>& values) {
    reconnectIfLost();
    ++statementsPrepared_;
    const auto parameters = parameterPointers(values);
    return checked(PQexecParams(connection_, sql, int(parameters.size()), nullptr,
                                parameters.data(), nullptr, nullptr, 0));
}

PostgresResult PostgresConnection::runPrepared(const char* sql,
                                               const std::vector<std::string>& values) {
    reconnectIfLost();
    auto name = prepared_.find(sql);
    if (name == prepared_.end()) {
        const std::string next = "s" + std::to_string(prepared_.size());
        ++statementsPrepared_;
        checked(PQprepare(connection_, next.c_str(), sql, 0, nullptr));
        name = prepared_.emplace(sql, next).first;
    }
    const auto parameters = parameterPointers(values);
    return checked(PQexecPrepared(connection_, name->second.c_str(), int(parameters.size()),
                                  parameters.data(), nullptr, nullptr, 0));
}

PostgresResult PostgresConnection::checked(pg_result* raw) {
    PostgresResult result(raw);
    if (!succeeded(raw))
        throw failure(connection_);
    return result;
}

void PostgresConnection::execute(const char* sql) {
    reconnectIfLost();
    PGresult* result = PQexec(connection_, sql);
    const bool ok = succeeded(result);
    PQclear(result);
    if (!ok)
        throw failure(connection_);
}

void PostgresConnection::executeQuietly(const char* sql) noexcept {
    PQclear(PQexec(connection_, sql));
}

void PostgresConnection::eachRow(const char* sql, const std::vector<std::string>& values,
                                 const std::function<void(const PostgresResult&)>& take) {
    reconnectIfLost();
    ++statementsPrepared_;
    const auto parameters = parameterPointers(values);
    if (!PQsendQueryParams(connection_, sql, int(parameters.size()), nullptr, parameters.data(),
                           nullptr, nullptr, 0) ||
        !PQsetSingleRowMode(connection_))
        throw failure(connection_);
    std::exception_ptr error;
    // Every result is read to the end, even after a failure, so the connection is ready for
    // the next statement.
    while (PGresult* raw = PQgetResult(connection_)) {
        const PostgresResult result(raw);
        if (error)
            continue;
        if (!succeeded(raw)) {
            error = std::make_exception_ptr(failure(connection_));
            continue;
        }
        try {
            if (result.rows() > 0)
                take(result);
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
}

bool PostgresConnection::inTransaction() const {
    return PQtransactionStatus(connection_) != PQTRANS_IDLE;
}

bool PostgresConnection::connected() const {
    return PQstatus(connection_) == CONNECTION_OK;
}
