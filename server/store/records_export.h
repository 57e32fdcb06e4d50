#pragma once

#include "csv.h"
#include "store.h"

#include <ostream>

// Writes a shop's stock-ins or stocktake counts as CSV a spreadsheet opens as it is: UTF-8
// with a byte order mark (unless bom is false), RFC 4180 quoting and line ends, a header
// row, and on every row its record number and the time received in local time with its
// offset. Rows are written as they are read.
void exportRecords(Store& store, const Store::RecordQuery& query, HeaderNames names, bool bom,
                   std::ostream& out);

// The catalogue entries whose barcode or name holds the search (all for an empty one), in the
// same format; the header names the columns as a catalogue import reads them.
void exportCatalog(Store& store, const std::string& search, HeaderNames names, bool bom,
                   std::ostream& out);
