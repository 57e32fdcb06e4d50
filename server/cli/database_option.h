#pragma once

#include "arguments.h"
#include "data_dir.h"

#include <string>

// The database that --database names, else the data folder's SQLite file.
std::string databaseUrl(const DataDir& data, const Arguments& arguments);

// How messages name the database: a SQLite file by its path, PostgreSQL without its URL,
// which may hold a password.
std::string databaseName(const std::string& url);

// True for a SQLite URL whose file is not there: reading it would only make an empty one.
bool isMissingSqliteFile(const std::string& url);
