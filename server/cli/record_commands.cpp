/*
 * Runs the owner's maintenance commands that main dispatches to. Most open the store from the
 * --database URL; copy-store instead opens the two URLs it is given. Each command checks its own
 * values and then calls the store, import or export code. CSV goes to standard output and status
 * lines go to standard error. A bad value is a UsageError and a missing shop or record is a
 * std::runtime_error; the commands that write CSV return 1 when standard output failed.
 */
#include "record_commands.h"

#include "catalog_import.h"
#include "copy_store.h"
#include "csv.h"
#include "database_option.h"
#include "local_time.h"
#include "records_export.h"
#include "store.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

void requireShop(Store& store, const std::string& shopId) {
    if (!store.shopExists(shopId))
        throw std::runtime_error("unknown shop " + shopId);
}

// The start of the local day named by --since, or the start of the day after --until.
std::string dayBound(const Arguments& arguments, const std::string& name) {
    if (!arguments.given(name))
        return {};
    const auto bound = utcStartOfLocalDay(arguments.option(name), name == "--until");
    if (!bound)
        throw UsageError(name + " needs a date YYYY-MM-DD, not " + arguments.option(name));
    return *bound;
}

long long recordNumber(const std::string& text) {
    // At most 18 digits keeps std::stoll below its 19-digit range limit. Signs, spaces and zero
    // are rejected, while leading zeros are kept: "007" gives record 7.
    const bool digits = !text.empty() && text.size() <= 18 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoll(text) == 0)
        throw UsageError("--record needs a record number, not " + text);
    return std::stoll(text);
}

} // namespace

int importCatalogCommand(const DataDir& data, const Arguments& arguments) {
    const std::string& file = arguments.words[1];
    // A folder opens like a file and only its first read fails.
    if (std::filesystem::is_directory(file))
        throw std::runtime_error("cannot read " + file + ": it is a folder");
    std::ifstream input(file, std::ios::binary);
    if (!input)
        throw std::runtime_error("cannot read " + file);
    const auto store = openStore(databaseUrl(data, arguments));
    // Only std::runtime_error is rewrapped, so the message gains the file's name and the note that
    // nothing was imported; other exceptions pass through unchanged.
    try {
        const size_t imported = importCatalog(*store, input);
        std::cerr << "pelmora-shop-service: imported " << imported << " catalogue lines\n";
        return 0;
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(file + ": " + error.what() + "; nothing imported");
    }
}

int exportCommand(const DataDir& data, const Arguments& arguments) {
    // With no word after export, goods (the stock-ins) are written.
    const std::string kind = arguments.words.size() > 1 ? arguments.words[1] : "goods";
    if (kind != "goods" && kind != "stocktake")
        throw UsageError("export writes goods or stocktake, not " + kind);
    Store::RecordQuery query{arguments.option("--shop"),
                             kind == "goods" ? Store::RecordKind::StockIn
                                             : Store::RecordKind::Count,
                             dayBound(arguments, "--since"), dayBound(arguments, "--until"),
                             arguments.given("--with-void")};
    const auto store = openStore(databaseUrl(data, arguments));
    // An unknown shop is reported as an error instead of producing an empty CSV.
    requireShop(*store, query.shopId);
    exportRecords(*store, query, HeaderNames::English, !arguments.given("--no-bom"), std::cout);
    // Flushing before the test makes a late write failure, such as a closed pipe, show up as
    // status 1.
    std::cout.flush();
    return std::cout ? 0 : 1;
}

int voidCommand(const DataDir& data, const Arguments& arguments) {
    const std::string shopId = arguments.option("--shop");
    // The record number is parsed before the store is opened, so a bad --record fails without
    // touching the database.
    const long long record = recordNumber(arguments.option("--record"));
    const auto store = openStore(databaseUrl(data, arguments));
    requireShop(*store, shopId);
    const std::string number = std::to_string(record);
    // Only Voided falls through to the success message; the other two outcomes throw with the shop
    // or record they name.
    switch (store->voidRecord(shopId, record, arguments.option("--reason"))) {
    case Store::VoidOutcome::NoSuchRecord:
        throw std::runtime_error("shop " + shopId + " has no record " + number);
    case Store::VoidOutcome::AlreadyVoid:
        throw std::runtime_error("record " + number + " is void already");
    case Store::VoidOutcome::Voided:
        break;
    }
    std::cerr << "pelmora-shop-service: record " << number << " of shop " << shopId << " is void\n";
    return 0;
}

int listShopsCommand(const DataDir& data, const Arguments& arguments) {
    for (const std::string& shopId : openStore(databaseUrl(data, arguments))->shops())
        std::cout << shopId << "\n";
    return 0;
}

int catalogCommand(const DataDir& data, const Arguments& arguments) {
    exportCatalog(*openStore(databaseUrl(data, arguments)), arguments.option("--search"),
                  HeaderNames::English, !arguments.given("--no-bom"), std::cout);
    std::cout.flush();
    return std::cout ? 0 : 1;
}

int copyStoreCommand(const DataDir&, const Arguments& arguments) {
    // The URLs come straight from --from and --to; the data folder argument is ignored.
    const auto from = openStore(arguments.option("--from"));
    const auto to = openStore(arguments.option("--to"));
    copyStore(*from, *to);
    // The reported counts are read back from the destination after the copy, not counted while
    // copying.
    const Store::Totals copied = to->totals();
    std::cerr << "pelmora-shop-service: copied " << copied.shops << " shops, "
              << copied.catalogEntries << " catalogue lines, " << copied.records << " records, "
              << copied.voids << " voids\n";
    return 0;
}
