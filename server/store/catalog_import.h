#pragma once

#include "store.h"

#include <cstddef>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>

// What can be wrong with a catalogue line.
enum class CatalogProblem { NotUtf8, NotFourFields, BadBarcode, TooLong, BadPrice };
const char* catalogProblemText(CatalogProblem problem);

// The first bad line of an import, e.g. "line 3: price is not a number from 0 to 999999".
struct CatalogImportError : std::runtime_error {
    CatalogImportError(int line, CatalogProblem problem);
    int line;
    CatalogProblem problem;
};

// Imports a catalogue in CSV (barcode,name,guige,price; UTF-8; a header line is allowed),
// line by line as it is read, all or nothing, and returns how many lines it stored.
// Throws CatalogImportError for the first bad line; then nothing is imported. Other failures
// (of the store) throw std::runtime_error.
size_t importCatalog(Store& store, std::istream& input);

// What is wrong with one entry by the same rules; nothing when it is fine.
std::optional<CatalogProblem> catalogEntryProblem(const Store::CatalogEntry& entry);
