/*
 * Gives each test its own empty database behind the TestDatabase interface, chosen by back-end
 * name in makeTestDatabase. The SQLite kind owns a fresh temporary directory holding one database
 * file and removes the whole directory when destroyed. The PostgreSQL kind keeps a connection to
 * the cluster, creates a database under a per-process unique name when built, and drops it when
 * destroyed. Each executeRaw opens its own short-lived connection and reports a refusal as false.
 */
#include "test_database.h"

#include "postgres_connection.h"
#include "temporary_directory.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

class SqliteTestDatabase : public TestDatabase {
public:
    // url_ is built from path(), which reads directory_, so directory_ must stay declared before
    // url_.
    SqliteTestDatabase() : directory_(makeTemporaryDirectory()), url_("sqlite:" + path()) {}
    ~SqliteTestDatabase() override { std::filesystem::remove_all(directory_); }
    const std::string& url() const override { return url_; }
    bool executeRaw(const std::string& sql) override {
        sqlite3* db = nullptr;
        const bool opened = sqlite3_open(path().c_str(), &db) == SQLITE_OK;
        // sqlite3_exec runs only when the open succeeded, and 0 is SQLITE_OK; the close below runs
        // either way.
        const bool ran = opened && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == 0;
        sqlite3_close(db);
        return ran;
    }

private:
    std::string path() const { return directory_ + "/shop.db"; }
    std::string directory_, url_;
};

// The cluster's URL names the database "postgres"; a test's database takes its place.
std::string withDatabase(const std::string& clusterUrl, const std::string& name) {
    const std::string maintenance = "@/postgres?";
    const auto at = clusterUrl.find(maintenance);
    if (at == std::string::npos)
        throw std::runtime_error("unexpected cluster URL form");
    return clusterUrl.substr(0, at) + "@/" + name + "?" +
           clusterUrl.substr(at + maintenance.size());
}

class PostgresTestDatabase : public TestDatabase {
public:
    // cluster_ is declared before name_, and name_ before url_, because each initializer uses the
    // member before it.
    explicit PostgresTestDatabase(const std::string& clusterUrl)
        : cluster_(clusterUrl), name_(freshName()), url_(withDatabase(clusterUrl, name_)) {
        cluster_.execute(("CREATE DATABASE " + name_).c_str()); // our own name, no value
    }
    ~PostgresTestDatabase() override {
        cluster_.executeQuietly(("DROP DATABASE " + name_ + " WITH (FORCE)").c_str());
    }
    const std::string& url() const override { return url_; }
    bool executeRaw(const std::string& sql) override {
        try {
            PostgresConnection(url_).execute(sql.c_str());
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }

private:
    static std::string freshName() {
        static std::atomic<int> made{0};
        // The process id plus a per-process atomic counter keeps names apart across concurrent
        // test processes and threads; for example, process 4321's third database is test_4321_3.
        return "test_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
    }
    PostgresConnection cluster_;
    std::string name_, url_;
};

} // namespace

std::unique_ptr<TestDatabase> makeTestDatabase(const std::string& backEnd) {
    if (backEnd == "sqlite")
        return std::make_unique<SqliteTestDatabase>();
    const char* urlFile = std::getenv("PELMORA_TEST_POSTGRES");
    if (!urlFile)
        return nullptr;
    std::ifstream file(urlFile);
    std::string clusterUrl;
    // Only the first line counts; a file that is missing or empty throws.
    if (!std::getline(file, clusterUrl))
        throw std::runtime_error(std::string("no cluster URL in ") + urlFile);
    return std::make_unique<PostgresTestDatabase>(clusterUrl);
}
