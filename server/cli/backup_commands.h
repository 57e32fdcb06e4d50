#pragma once

#include "arguments.h"
#include "data_dir.h"

// Backups of a SQLite store while serve runs, and restoring one while it does not. Each
// returns the exit status.
int backupCommand(const DataDir& data, const Arguments& arguments);
int restoreCommand(const DataDir& data, const Arguments& arguments);

// Held by serve for as long as it runs: restore refuses while any serve holds it, and a serve
// does not start while a restore runs. Throws std::runtime_error when a restore holds it.
void holdServeLock(const DataDir& data);
