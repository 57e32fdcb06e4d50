#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A request for a page, and its reply: what the owner's pages need of HTTP beyond the
// protocol's JSON posts.
struct WebRequest {
    std::string method; // "GET", "POST", …
    std::string path;
    std::string query; // after the '?', still percent-encoded
    std::string cookie;
    std::string host, origin; // the Host and Origin headers
    std::string contentType;
    std::string body;
    std::string client; // the address it came from
};

struct WebReply {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

using WebAnswer = std::function<void(WebReply)>;
