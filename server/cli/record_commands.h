#pragma once

#include "arguments.h"
#include "data_dir.h"

// The owner's commands on the catalogue and the journal. Each returns the exit status;
// an unknown shop or record is a std::runtime_error (status 1), a bad value a UsageError.
int importCatalogCommand(const DataDir& data, const Arguments& arguments);
int exportCommand(const DataDir& data, const Arguments& arguments);
int voidCommand(const DataDir& data, const Arguments& arguments);
int listShopsCommand(const DataDir& data, const Arguments& arguments);
int catalogCommand(const DataDir& data, const Arguments& arguments);
int copyStoreCommand(const DataDir& data, const Arguments& arguments);
