#pragma once

#include <boost/beast/http/fields.hpp>

#include <string_view>

// What a request's head may not hold, beyond what the HTTP parser itself refuses. Shared by
// the connection and the fuzz target of the request parser.

// A header line that starts with a space or a tab continues the one before it (obsolete line
// folding). Proxies and servers read such lines differently, which lets a request carry a
// header that one of them does not see. `head`: the head's lines, each with its line end.
bool hasFoldedLine(std::string_view head);

// The only transfer coding a request may use is chunked, alone: a body in another coding
// could not be read as sent.
bool hasUnknownCoding(const boost::beast::http::fields& head);
