// A catalogue file through the CSV import on a store in memory (a SQLite file under
// /dev/shm): it is imported whole, or refused with the first bad line.
#include "catalog_import.h"
#include "scratch_database.h"
#include "sqlite_store.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

SqliteStore& store() {
    static SqliteStore store(scratchDatabase());
    return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
    try {
        importCatalog(store(), file);
    } catch (const CatalogImportError&) {
    }
    return 0;
}
