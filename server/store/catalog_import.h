#pragma once

#include "store.h"

#include <cstddef>
#include <istream>

// Imports a catalogue in CSV (barcode,name,guige,price; UTF-8; a header line is allowed),
// line by line as it is read, all or nothing, and returns how many lines it stored.
// Throws std::runtime_error naming the first bad line; then nothing is imported.
size_t importCatalog(Store& store, std::istream& input);
