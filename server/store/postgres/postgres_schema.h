#pragma once

class PostgresConnection;

// The PostgreSQL layout is a numbered list of migrations of its own; the table schema_version
// holds how many of them the database has had. A new layout is a new entry at the end, never
// an edit.
int postgresSchemaVersion();

// Brings the database up to postgresSchemaVersion() in one transaction that holds an advisory
// lock, so instances starting together migrate one after the other. Refuses a database from
// a newer program.
void migratePostgres(PostgresConnection& connection);
