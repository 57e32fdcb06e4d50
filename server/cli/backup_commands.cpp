#include "backup_commands.h"

#include "database_option.h"
#include "statement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace {

using Database = std::unique_ptr<sqlite3, decltype([](sqlite3* db) { sqlite3_close_v2(db); })>;

Database openDatabase(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    Database owned(db);
    if (result != SQLITE_OK)
        throw std::runtime_error("cannot open " + path + ": " + sqlite3_errstr(result));
    // A writer committing a group holds its lock for milliseconds; wait rather than fail.
    sqlite3_busy_timeout(db, 10000);
    return owned;
}

// Copies every page of one database into the other inside a single read transaction of the
// source: in WAL mode the service's writers go on meanwhile, and the copy is the database as
// it stood when the copy began.
void copyDatabase(sqlite3* from, sqlite3* to) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throw std::runtime_error(std::string("cannot start the copy: ") + sqlite3_errmsg(to));
    int result = SQLITE_OK;
    do {
        result = sqlite3_backup_step(backup, -1);
        if (result == SQLITE_BUSY || result == SQLITE_LOCKED)
            sqlite3_sleep(50);
    } while (result == SQLITE_OK || result == SQLITE_BUSY || result == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (result != SQLITE_DONE)
        throw std::runtime_error(std::string("the copy failed: ") + sqlite3_errstr(result));
}

void requireIntegrity(sqlite3* db, const std::string& name) {
    Statement check(db, "PRAGMA integrity_check");
    std::string findings;
    while (check.step())
        findings += (findings.empty() ? "" : "; ") + check.text(0);
    if (findings != "ok")
        throw std::runtime_error(name + " fails its integrity check: " + findings);
}

// The URL as a command line may show it: without a password.
std::string withoutPassword(const std::string& url) {
    const size_t start = url.find("://");
    const size_t at = url.find('@');
    if (start == std::string::npos || at == std::string::npos || at < start)
        return url;
    const size_t colon = url.find(':', start + 3);
    return colon < at ? url.substr(0, colon) + url.substr(at) : url;
}

// The SQLite file the command works on; PostgreSQL has its own tools, which the message shows
// with the database's address.
std::string sqlitePathOf(const DataDir& data, const Arguments& arguments,
                         const std::string& postgresCommand, const std::string& commandEnd = {}) {
    const std::string url = databaseUrl(data, arguments);
    const std::string sqlite = "sqlite:";
    if (url.rfind(sqlite, 0) == 0)
        return url.substr(sqlite.size());
    throw std::runtime_error("the data is in PostgreSQL, which has its own tools for this: " +
                             postgresCommand + " '" + withoutPassword(url) + "'" + commandEnd);
}

void syncPath(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

int lockDataDir(const DataDir& data, int operation) {
    const std::string path = data.path + "/serve.lock";
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw std::runtime_error("cannot open " + path);
    if (::flock(descriptor, operation | LOCK_NB) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

int backupCommand(const DataDir& data, const Arguments& arguments) {
    const std::string target = arguments.option("--to");
    const std::string source =
        sqlitePathOf(data, arguments, "pg_dump --format=custom --file='" + target + "'");
    const std::string temporary = target + ".partial";
    try {
        // The copy holds the shops' password hashes: the owner's eyes only.
        const mode_t previous = ::umask(077);
        std::filesystem::create_directories(std::filesystem::absolute(target).parent_path());
        std::filesystem::remove(temporary);
        {
            const Database from = openDatabase(source, SQLITE_OPEN_READWRITE);
            const Database to = openDatabase(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            ::umask(previous);
            copyDatabase(from.get(), to.get());
            // One self-contained file, without a write-ahead log beside it.
            Statement(to.get(), "PRAGMA journal_mode=DELETE").step();
            requireIntegrity(to.get(), "the copy");
        }
        syncPath(temporary);
        std::filesystem::rename(temporary, target);
        syncPath(std::filesystem::absolute(target).parent_path().string());
    } catch (...) {
        std::filesystem::remove(temporary);
        throw;
    }
    std::cerr << "pelmora-shop-service: backup of " << source << " written to " << target << " ("
              << std::filesystem::file_size(target) << " bytes)\n";
    return 0;
}

int restoreCommand(const DataDir& data, const Arguments& arguments) {
    const std::string source = arguments.option("--from");
    const std::string target = sqlitePathOf(
        data, arguments, "pg_restore --clean --if-exists --dbname", " '" + source + "'");
    const int lock = lockDataDir(data, LOCK_EX);
    if (lock < 0)
        throw std::runtime_error("serve is running on " + data.path +
                                 ": stop it first, then restore");
    const Database from = openDatabase(source, SQLITE_OPEN_READONLY);
    requireIntegrity(from.get(), source);
    const Database to = openDatabase(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    copyDatabase(from.get(), to.get());
    ::close(lock);
    std::cerr << "pelmora-shop-service: " << target << " restored from " << source << "\n";
    return 0;
}

void holdServeLock(const DataDir& data) {
    // Left open until the process ends, which lets go of the lock.
    if (lockDataDir(data, LOCK_SH) < 0)
        throw std::runtime_error("a restore is running on " + data.path);
}
