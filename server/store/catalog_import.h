#pragma once

#include "catalog_file.h"
#include "store.h"

#include <cstddef>
#include <istream>
#include <optional>

// Imports a catalogue file (see CatalogFile) line by line as it is read, all or nothing, and
// returns how many lines it stored. Throws CatalogImportError for the first bad line; then
// nothing is imported. Other failures (of reading, of the store) throw std::runtime_error,
// and nothing is imported either.
size_t importCatalog(Store& store, std::istream& input);

// What is wrong with one entry by the same rules; nothing when it is fine.
std::optional<CatalogProblem> catalogEntryProblem(const Store::CatalogEntry& entry);
