#pragma once

#include "statement.h"
#include "store.h"

// The store in one SQLite file in WAL mode with full sync, so a record that was acknowledged
// survives a crash or a power loss.
class SqliteStore : public Store {
public:
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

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
    // What SQLite's quick_check finds.
    std::string quickCheck() override;
    std::unique_ptr<CatalogImport> importCatalog() override;
    void limitWorkTime(std::chrono::milliseconds limit) override;
    long long statementsPrepared() const override;

protected:
    void putShop(const std::string& shopId, const std::string& passwordHash) override;
    // The FTS5 trigram index of the catalogue's barcodes and names.
    const char* catalogSearchCandidatesSql() const override;
    void eachRow(const char* sql, const std::vector<std::string>& values,
                 const std::function<void(const Row&)>& take) override;

private:
    class SqliteCatalogImport;

    void execute(const char* sql);
    // For undoing: a failure here must not hide the error that made the undo necessary.
    void executeQuietly(const char* sql) noexcept;
    // Runs the work in one BEGIN IMMEDIATE transaction: all of it is stored, or none.
    // Inside an open transaction it is a savepoint instead.
    template <typename Work> void inTransaction(Work&& work);
    int depth_ = 0; // transactions and savepoints open
    void refreshCurrentGoods(const std::string& shopId, const std::string& barcode);
    void keepStockIn(const std::string& shopId, const std::string& barcode, long long record,
                     const std::string& amount);
    void refreshStocktakeFacts(const std::string& shopId, const std::string& barcode);

    sqlite3* db_ = nullptr;
    StatementCache statements_;
    std::chrono::steady_clock::time_point workDeadline_;
};
