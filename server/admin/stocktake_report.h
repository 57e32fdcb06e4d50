#pragma once

#include "store.h"

#include <string>
#include <vector>

// The stocktake differences as the owner reads them, on the page and in its download alike:
// per barcode the latest count against what the count before it and the stock-ins since then
// say should be there. Every value is the text shown.
struct StocktakeRow {
    std::string barcode, name, previous, stockIns, latest, difference, countedAt;
    bool missing = false; // fewer counted than there should be
};

enum class StocktakeOrder { WorstFirst, ByBarcode };

// WorstFirst: the largest difference either way first, then the barcodes' first counts, which
// have nothing to be compared with, then the lines whose amounts are no numbers.
std::vector<StocktakeRow> stocktakeReport(Store& store, const std::string& shopId,
                                          StocktakeOrder order);
