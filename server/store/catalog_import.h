#pragma once

#include "store.h"

#include <istream>
#include <string>
#include <vector>

// Reads a catalogue in CSV (barcode,name,guige,price; UTF-8; a header line is allowed).
// Throws std::runtime_error naming the first bad line; then nothing is to be imported.
std::vector<Store::CatalogEntry> readCatalog(std::istream& input);
