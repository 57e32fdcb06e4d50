#pragma once

struct sqlite3;

// The database layout is a numbered list of migrations; PRAGMA user_version holds how many
// of them a database has had. A new layout is a new entry at the end, never an edit.
int schemaVersion();

// Brings the database up to schemaVersion() in one transaction, keeping every row it holds.
// Refuses a database from a newer program.
void migrate(sqlite3* db);
