/*
 * Checks a request's head beyond the parser: folded lines, and Transfer-Encoding values other than
 * chunked, compared case-insensitively and whole, so "gzip, chunked" counts as unknown.
 */
#include "request_rules.h"

#include <boost/beast/core/string.hpp>

#include <algorithm>

namespace http = boost::beast::http;

bool hasFoldedLine(std::string_view head) {
    return head.find("\r\n ") != std::string_view::npos ||
           head.find("\r\n\t") != std::string_view::npos;
}

bool hasUnknownCoding(const http::fields& head) {
    const auto [first, last] = head.equal_range(http::field::transfer_encoding);
    return std::any_of(first, last, [](const http::fields::value_type& field) {
        return !boost::beast::iequals(field.value(), "chunked");
    });
}
