/*
 * Copies one store into an empty one. It first checks that the target's totals are zero, then
 * copies the catalogue through an import transaction, then each shop with its password hash and
 * its stock-in and count records. After committing, it compares the totals of both stores.
 */
#include "copy_store.h"

#include <stdexcept>

namespace {

std::string describe(const Store::Totals& totals) {
    return std::to_string(totals.shops) + " shops, " + std::to_string(totals.catalogEntries) +
           " catalogue lines, " + std::to_string(totals.records) + " records, " +
           std::to_string(totals.voids) + " voids";
}

} // namespace

void copyStore(Store& from, Store& to) {
    // Any shop, catalogue line, record or void in the target differs from a default Totals, so the
    // copy is refused before anything is written.
    if (!(to.totals() == Store::Totals{}))
        throw std::runtime_error("the target is not empty (" + describe(to.totals()) +
                                 "); nothing copied");
    const auto transaction = to.importCatalog();
    from.eachCatalogEntry({}, [&](const Store::CatalogEntry& entry) { transaction->add(entry); });
    for (const std::string& shopId : from.shops()) {
        // A shop with no password hash is added with an empty one.
        to.addShop(shopId, from.passwordHash(shopId).value_or(""));
        for (const auto kind : {Store::RecordKind::StockIn, Store::RecordKind::Count})
            from.eachRecord({shopId, kind, {}, {}, true}, [&](const Store::Record& record) {
                to.restoreRecord(shopId, kind, record);
            });
    }
    transaction->commit();
    // Both totals are read after the commit, so the comparison counts what the target actually
    // holds.
    const Store::Totals expected = from.totals();
    const Store::Totals copied = to.totals();
    if (!(copied == expected))
        throw std::runtime_error("the copy holds " + describe(copied) + ", the source " +
                                 describe(expected));
}
