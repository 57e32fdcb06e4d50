/*
 * Admits a connection under one mutex: expired entries are pruned, an address already at its share
 * is refused, and at the total cap the live connection with the oldest last progress is closed and
 * its entry dropped to make room.
 */
#include "connection_limit.h"

#include "connection.h"

#include <algorithm>

bool ConnectionLimit::admit(const std::shared_ptr<Connection>& connection,
                            const boost::asio::ip::address& address) {
    std::lock_guard lock(mutex_);
    // Pruning first keeps connections that are already gone from counting against either cap.
    open_.remove_if([](const Open& open) { return open.connection.expired(); });
    const auto sameAddress = std::count_if(
        open_.begin(), open_.end(), [&](const Open& open) { return open.address == address; });
    if (size_t(sameAddress) >= perAddress_)
        return false;
    if (open_.size() >= cap_) {
        auto stalled = open_.end();
        std::shared_ptr<Connection> stalledConnection;
        for (auto open = open_.begin(); open != open_.end(); ++open) {
            auto candidate = open->connection.lock();
            if (candidate && (!stalledConnection ||
                              candidate->lastProgress() < stalledConnection->lastProgress())) {
                stalled = open;
                stalledConnection = std::move(candidate);
            }
        }
        // If every entry expired after the prune, there is nothing to close, so the newcomer is
        // refused.
        if (!stalledConnection)
            return false;
        stalledConnection->close();
        open_.erase(stalled);
    }
    open_.push_back({connection, address});
    return true;
}
