#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

// The service's database: shops, the goods catalogue, the goods records shops entered and
// their stocktake counts. One SQLite file in WAL mode with full sync, so a record that was
// acknowledged survives a crash or a power loss. Every statement binds its values.
// Not thread-safe: callers serialise access.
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

    void addShop(const std::string& shopId, const std::string& passwordHash);
    std::optional<std::string> passwordHash(const std::string& shopId);
    bool shopExists(const std::string& shopId);

    // The catalogue first, then the newest record a shop entered for that barcode.
    std::optional<CatalogEntry> findGoods(const std::string& barcode);
    void saveGoods(const std::string& shopId, const Goods& goods);
    void appendCounts(const std::string& shopId, const std::vector<Count>& counts);
    void importCatalog(const std::vector<CatalogEntry>& entries);

    std::vector<Goods> goodsOf(const std::string& shopId);
    std::vector<Count> countsOf(const std::string& shopId);

    // Runs the work as one transaction; called inside another one, as a savepoint, so a part
    // that throws undoes only its own changes and the rest still commits.
    void inBatch(const std::function<void()>& work);
    // "ok", or what SQLite's quick_check found wrong with the file.
    std::string quickCheck();

private:
    class Statement;
    void execute(const char* sql);
    // For undoing: a failure here must not hide the error that made the undo necessary.
    void executeQuietly(const char* sql) noexcept;
    // Runs the work in one BEGIN IMMEDIATE transaction: all of it is stored, or none.
    // Inside an open transaction it is a savepoint instead.
    template <typename Work> void inTransaction(Work&& work);

    sqlite3* db_ = nullptr;
};
