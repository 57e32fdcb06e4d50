#pragma once

#include "arguments.h"
#include "data_dir.h"

#include <string>

// The database that --database names, else the data folder's SQLite file.
std::string databaseUrl(const DataDir& data, const Arguments& arguments);

// How messages name the database: a SQLite file by its path, PostgreSQL without its URL,
// which may hold a password.
std::string databaseName(const std::string& url);

// True for a SQLite URL whose file is not there or is empty: reading it would only make it
// a database, and an empty file may be anything the owner named by mistake.
bool holdsNoSqliteData(const std::string& url);
