#pragma once

#include "postgres_connection.h"
#include "store.h"

// The store in a PostgreSQL database that several service instances share. Each object is one
// connection; a service opens one for reads, one for the login throttle and a few for its
// group-commit writers. Acknowledged records are as durable as the server's own settings make
// its commits (fsync and synchronous_commit on by default).
class PostgresStore : public Store {
public:
    explicit PostgresStore(const std::string& url);

    std::optional<std::string> passwordHash(const std::string& shopId) override;
    std::vector<std::string> shops() override;
    std::optional<CatalogEntry> findGoods(const std::string& barcode) override;
    void saveGoods(const std::string& shopId, const Goods& goods) override;
    void appendCounts(const std::string& shopId, const std::vector<Count>& counts) override;
    VoidOutcome voidRecord(const std::string& shopId, long long record,
                           const std::string& reason) override;
    void eachRecord(const RecordQuery& query,
                    const std::function<void(const Record&)>& take) override;
    void eachCatalogEntry(const std::string& search,
                          const std::function<void(const CatalogEntry&)>& take) override;
    std::optional<LoginCheck> reserveLoginCheck(const std::string& shopId, long long nowMs,
                                                long long sinceMs, int limit) override;
    void giveBackLoginCheck(long long id) override;
    void restoreRecord(const std::string& shopId, RecordKind kind, const Record& record) override;
    Totals totals() override;
    void inBatch(const std::function<void()>& work) override;
    // The whole batch in one statement, so one round trip and one commit; savepoints only
    // when that statement fails.
    std::vector<std::exception_ptr> saveSubmissions(const std::vector<Submission>& batch) override;
    // PostgreSQL merges the commits of connections that write at once into one WAL flush.
    int writers() const override;
    // PostgreSQL checks its own pages; a database it opens is served.
    std::string quickCheck() override;
    std::unique_ptr<CatalogImport> importCatalog() override;
    void limitWorkTime(std::chrono::milliseconds limit) override;
    long long statementsPrepared() const override;

protected:
    void putShop(const std::string& shopId, const std::string& passwordHash) override;
    void eachRow(const char* sql, const std::vector<std::string>& values,
                 const std::function<void(const Row&)>& take) override;

private:
    class PostgresCatalogImport;

    // One transaction, or a savepoint inside an open one.
    void inTransaction(const std::function<void()>& work);
    int depth_ = 0; // transactions and savepoints open
    void refreshCurrentGoods(const std::string& shopId, const std::string& barcode);
    void refreshStocktakeFacts(const std::string& shopId, const std::string& barcode);

    PostgresConnection connection_;
};
