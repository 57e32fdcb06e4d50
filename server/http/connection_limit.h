#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>

class Connection;

// Caps the open connections. Past the cap the oldest idle connection (one waiting for a
// request) is closed to make room; when none is idle the newcomer is turned away.
class ConnectionLimit {
public:
    explicit ConnectionLimit(size_t cap) : cap_(cap) {}

    // False when the new connection must be closed instead.
    bool admit(const std::shared_ptr<Connection>& connection);

private:
    const size_t cap_;
    std::mutex mutex_;
    std::list<std::weak_ptr<Connection>> open_; // oldest first
};
