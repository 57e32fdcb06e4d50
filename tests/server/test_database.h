#pragma once

#include <memory>
#include <string>

// An empty database of one back end for one test, removed when the object goes.
class TestDatabase {
public:
    virtual ~TestDatabase() = default;
    virtual const std::string& url() const = 0;
    // Runs SQL that takes no values outside the store; false when the database refused it.
    virtual bool executeRaw(const std::string& sql) = 0;
};

// "sqlite": a file in a new temporary directory. "postgresql": a new database in this test
// run's private cluster, whose URL the file named by $PELMORA_TEST_POSTGRES holds (the CTest
// fixture starts it); nullptr when that variable is unset, which happens only where no
// PostgreSQL server is installed.
std::unique_ptr<TestDatabase> makeTestDatabase(const std::string& backEnd);

// Why a PostgreSQL test skips.
inline const char* const kNoPostgres =
    "no PostgreSQL server installed (no /usr/lib/postgresql/*/bin/initdb when configured), "
    "or not run through ctest, which starts the private cluster";
