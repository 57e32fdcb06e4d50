#pragma once

#include "store.h"

#include <ostream>
#include <string>

// Writes a shop's goods records ("goods") or stocktake counts ("stocktake") as CSV.
void exportRecords(Store& store, const std::string& shopId, const std::string& what,
                   std::ostream& out);
