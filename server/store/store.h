#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
class Statement;

// The service's database: shops, the goods catalogue, and the journal of what shops sent:
// every stock-in and every stocktake count is a row of its own, never changed or deleted; a
// mistaken row is voided by a mark beside it. The shop's current goods (the latest stock-in
// per barcode) are kept beside the journal for the lookup. One SQLite file in WAL mode with
// full sync, so a record that was acknowledged survives a crash or a power loss. Every
// statement binds its values. Not thread-safe: callers serialise access.
class Store {
public:
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    struct Goods {
        std::string barcode, name, goodsNo, price, price2, amount, guige;
    };
    struct CatalogEntry {
        std::string barcode, name, guige, price;
    };
    struct Count {
        std::string barcode, amount, receivedAt;
    };
    enum class RecordKind { StockIn, Count };
    // A journal row. A count's name comes from the shop's goods, else the catalogue.
    struct Record {
        long long number = 0;
        std::string receivedAt; // UTC, ISO 8601
        Goods goods;
        std::string voidedAt, voidReason; // empty unless void
    };
    struct RecordQuery {
        std::string shopId;
        RecordKind kind = RecordKind::StockIn;
        std::string since, until; // UTC, ISO 8601; from since, before until; empty: open
        bool withVoid = false;
    };
    enum class VoidOutcome { Voided, NoSuchRecord, AlreadyVoid };

    void addShop(const std::string& shopId, const std::string& passwordHash);
    std::optional<std::string> passwordHash(const std::string& shopId);
    bool shopExists(const std::string& shopId);
    std::vector<std::string> shops();

    // The catalogue answers first. Goods that shops entered answer with name and
    // guige (the goods size), and with their price only while the service holds a single shop: the
    // lookup names no shop, so one shop's prices must not reach another.
    std::optional<CatalogEntry> findGoods(const std::string& barcode);

    // A new stock-in row; the shop's current goods for the barcode become this one.
    void saveGoods(const std::string& shopId, const Goods& goods);
    void appendCounts(const std::string& shopId, const std::vector<Count>& counts);
    VoidOutcome voidRecord(const std::string& shopId, long long record, const std::string& reason);

    // Hands over the rows one at a time as they are read, so memory stays flat.
    void eachRecord(const RecordQuery& query, const std::function<void(const Record&)>& take);
    void eachCatalogEntry(const std::string& search,
                          const std::function<void(const CatalogEntry&)>& take);
    std::vector<Goods> goodsOf(const std::string& shopId);
    std::vector<Count> countsOf(const std::string& shopId);

    // Runs the work as one transaction; called inside another one, as a savepoint, so a part
    // that throws undoes only its own changes and the rest still commits.
    void inBatch(const std::function<void()>& work);
    // "ok", or what SQLite's quick_check found wrong with the file.
    std::string quickCheck();

    // Stores catalogue entries with one prepared statement inside one transaction; nothing is
    // kept unless commit() is reached.
    class CatalogImport {
    public:
        explicit CatalogImport(Store& store);
        ~CatalogImport();
        CatalogImport(const CatalogImport&) = delete;
        CatalogImport& operator=(const CatalogImport&) = delete;
        void add(const CatalogEntry& entry);
        void commit();

    private:
        Store& store_;
        std::unique_ptr<Statement> upsert_;
        bool committed_ = false;
    };

private:
    void execute(const char* sql);
    // For undoing: a failure here must not hide the error that made the undo necessary.
    void executeQuietly(const char* sql) noexcept;
    // Runs the work in one BEGIN IMMEDIATE transaction: all of it is stored, or none.
    // Inside an open transaction it is a savepoint instead.
    template <typename Work> void inTransaction(Work&& work);
    void refreshCurrentGoods(const std::string& shopId, const std::string& barcode);

    sqlite3* db_ = nullptr;
};
