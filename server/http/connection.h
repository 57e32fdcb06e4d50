#pragma once

#include "shop_api.h"
#include "web_exchange.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

// One client's TLS connection: requests are read and answered one after the other, so
// pipelined requests are answered in order. Each phase has a deadline that data arriving
// byte by byte does not push back.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    static constexpr auto kRequestHeadDeadline = std::chrono::seconds(10); // with the handshake
    static constexpr auto kBodyDeadline = std::chrono::seconds(10);
    static constexpr auto kKeepAliveIdle = std::chrono::seconds(5);
    static constexpr auto kReplyDeadline = std::chrono::seconds(10);
    static constexpr size_t kMaxHeader = 8 * 1024;
    static constexpr size_t kMaxBody = 64 * 1024;
    // A chunk's size line (with its extensions) and the trailers are held whole in the read
    // buffer, and the parser counts them against neither limit: only the buffer's own bound
    // keeps a client from filling memory with them. The header fits it; body bytes pass
    // through as they are parsed.
    static constexpr size_t kMaxBuffered = 2 * kMaxHeader;

    // The one path that takes a file: the owner's catalogue upload. A few may be under way
    // at once, so a crowd of uploads cannot fill memory.
    static constexpr size_t kMaxUpload = 8 * 1024 * 1024;
    static constexpr auto kUploadDeadline = std::chrono::seconds(60);
    static constexpr int kMaxUploadsAtOnce = 2;

    // Where requests go; answers may come from any thread. A protocol request is a POST's
    // path and body; everything under pagesPrefix goes to pages whatever its method.
    struct Routes {
        std::function<void(std::string path, std::string body, std::string client,
                           ShopApi::Answer answer)>
            api;
        std::function<void(WebRequest request, WebAnswer answer)> pages;
        std::string pagesPrefix; // "/admin"
        std::string uploadPath;
        // Whether a Cookie header holds a live session: only then may an upload take a slot.
        std::function<bool(const std::string& cookie)> signedIn;
    };

    Connection(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& tls,
               const Routes& routes);
    ~Connection();

    void start();
    // Closes the connection, whatever it is doing.
    void close();
    // When it last finished a request, or opened when it has not finished one yet.
    std::chrono::steady_clock::time_point lastProgress() const { return lastProgress_; }

private:
    using Stream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
    using Request = boost::beast::http::request_parser<boost::beast::http::string_body>;

    // A TLS connection starts with a handshake record; anything else is answered in plain
    // text, so someone who typed http:// learns why nothing comes.
    void onFirstBytes(boost::beast::error_code error, size_t size);
    void answerPlainText();
    void readHeader();
    // Reads until the buffer holds a whole head (or more than any head may be).
    void gatherHead();
    void onHead(std::string_view lines); // the head's lines, each with its line end
    void onHeader(boost::beast::error_code error, size_t);
    void onBody(boost::beast::error_code error, size_t);
    bool isPage(const std::string& path) const;
    // Lets the body of an upload be larger, if an upload slot is free.
    bool admitUpload();
    void releaseUpload();
    void passOn();
    // Sets the reply, with the headers every reply carries, and the deadline for writing it.
    void prepareReply(WebReply reply, bool keepAlive);
    void answer(const WebReply& reply, bool keepAlive);
    void onAnswered(boost::beast::error_code error, bool keepAlive);
    // After a refused request: the reply goes out, then the client's unread bytes are
    // drained for a moment before closing, so the reply is not lost to a TCP reset.
    void refuse(int status);
    void drain();

    Stream stream_;
    const Routes& routes_;
    bool uploading_ = false;
    bool page_ = false;  // the request is for the owner's pages
    std::string client_; // the client's address
    boost::beast::flat_buffer buffer_{kMaxBuffered};
    std::optional<Request> request_;
    boost::beast::http::response<boost::beast::http::string_body> reply_;
    std::atomic<std::chrono::steady_clock::time_point> lastProgress_{
        std::chrono::steady_clock::now()};
    char scratch_[4096];
};
