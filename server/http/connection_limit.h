#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>

class Connection;

// Caps the open connections, in all and per client address. Past the cap the connection that
// has gone longest without finishing a request is closed to make room, whether it waits for
// a request or is in the middle of one: a client that trickles its bytes makes no progress
// and cannot keep its place from one that gets answers. A new connection from an address
// that holds its share already is turned away, so one address cannot take the cap.
class ConnectionLimit {
public:
    static constexpr size_t kDefaultPerAddress = 256;

    ConnectionLimit(size_t cap, size_t perAddress) : cap_(cap), perAddress_(perAddress) {}

    // False when the new connection must be closed instead.
    bool admit(const std::shared_ptr<Connection>& connection,
               const boost::asio::ip::address& address);

private:
    struct Open {
        std::weak_ptr<Connection> connection;
        boost::asio::ip::address address;
    };
    const size_t cap_, perAddress_;
    std::mutex mutex_;
    std::list<Open> open_;
};
