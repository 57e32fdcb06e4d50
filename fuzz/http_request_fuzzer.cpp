// Bytes from the network through the service's HTTP request parser, with the limits and the
// head rules that a connection applies, in pieces as a client may send them.
#include "connection.h"
#include "request_rules.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte sets how the rest arrives: in pieces of 1 to 256 bytes.
    const size_t piece = size_t(data[0]) + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (const size_t end = bytes.find("\r\n\r\n"); end != std::string_view::npos)
        (void)hasFoldedLine(bytes.substr(0, end + 2));
    http::request_parser<http::string_body> parser;
    parser.header_limit(Connection::kMaxHeader);
    parser.body_limit(Connection::kMaxUpload);
    std::string pending;
    size_t next = 0;
    while (!parser.is_done()) {
        if (next < bytes.size()) {
            pending.append(bytes.substr(next, piece));
            next += piece;
        }
        boost::beast::error_code error;
        const size_t used = parser.put(boost::asio::buffer(pending), error);
        pending.erase(0, used);
        if (error && error != http::error::need_more)
            break;
        if (parser.is_header_done())
            (void)hasUnknownCoding(parser.get());
        if (next >= bytes.size() && (used == 0 || pending.empty()))
            break;
    }
    return 0;
}
