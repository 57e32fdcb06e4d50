#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

// The rows a statement returned; every value in PostgreSQL's text form.
class PostgresResult {
public:
    explicit PostgresResult(pg_result* result);
    int rows() const;
    int columns() const;
    std::string text(int row, int column) const;

private:
    std::shared_ptr<pg_result> result_;
};

// One libpq connection. Every value travels as a bound parameter, never inside the SQL text.
class PostgresConnection {
public:
    // A libpq connection string or URL; libpq's environment variables and service file fill
    // in what it leaves out. The error never holds the URL, which may hold a password.
    explicit PostgresConnection(const std::string& url);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // Runs one statement with its values bound in order as $1, $2, ….
    PostgresResult run(const char* sql, const std::vector<std::string>& values = {});
    // The same for a statement run often: the server parses and plans it once per connection,
    // which for a long statement costs more than running it.
    PostgresResult runPrepared(const char* sql, const std::vector<std::string>& values);
    // Runs SQL that takes no values, several statements at once (schema, transaction control).
    void execute(const char* sql);
    // For undoing: a failure here must not hide the error that made the undo necessary.
    void executeQuietly(const char* sql) noexcept;
    // Hands over the rows one at a time as the server sends them.
    void eachRow(const char* sql, const std::vector<std::string>& values,
                 const std::function<void(const PostgresResult&)>& take);
    bool inTransaction() const;
    // Statements parsed and planned on this connection: every run() and eachRow(), and each
    // runPrepared() statement once. Transaction control (execute()) has no plan to make.
    long long statementsPrepared() const { return statementsPrepared_; }
    // False once the connection was cut, until the next statement opens a new one.
    bool connected() const;

private:
    // After the server restarted or failed over, the next statement opens a new connection;
    // the one that was cut fails with its error, as any statement the server did not answer.
    void reconnectIfLost();
    void configureSession();
    // The result, or the connection's error when the statement failed.
    PostgresResult checked(pg_result* raw);

    pg_conn* connection_ = nullptr;
    std::map<std::string, std::string> prepared_; // SQL text to its name on this connection
    long long statementsPrepared_ = 0;
};
