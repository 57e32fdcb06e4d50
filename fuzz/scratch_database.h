#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

// A SQLite file in memory (under /dev/shm) for this process, with its WAL files removed at
// exit; the store that uses it may close after that.
inline const std::string& scratchDatabase() {
    static const std::string path = "/dev/shm/pelmora-fuzz-" + std::to_string(::getpid()) + ".db";
    static const int removal = std::atexit([] {
        for (const char* suffix : {"", "-wal", "-shm"})
            ::unlink((path + suffix).c_str());
    });
    (void)removal;
    return path;
}
