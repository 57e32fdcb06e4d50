#include "connection.h"

#include "request_rules.h"
#include "security_headers.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

namespace {

constexpr auto kDrainTime = std::chrono::seconds(2);
constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kRefusal = R"({"success":false})";
constexpr unsigned char kTlsHandshakeRecord = 0x16;

// A request the parser refused, as opposed to a connection that failed or ran out of time.
bool isMalformed(beast::error_code error) {
    return error.category() == http::make_error_code(http::error::bad_target).category();
}

std::string pathOf(beast::string_view target) {
    return std::string(target.substr(0, target.find('?')));
}

std::string queryOf(beast::string_view target) {
    const size_t mark = target.find('?');
    return mark == beast::string_view::npos ? std::string() : std::string(target.substr(mark + 1));
}

std::atomic<int> uploadsUnderWay{0};

} // namespace

Connection::Connection(net::ip::tcp::socket socket, net::ssl::context& tls, const Routes& routes)
    : stream_(std::move(socket), tls), routes_(routes) {
    beast::error_code gone; // a client that already hung up is found out by the first read
    client_ = beast::get_lowest_layer(stream_).socket().remote_endpoint(gone).address().to_string();
}

Connection::~Connection() {
    releaseUpload();
}

bool Connection::isPage(const std::string& path) const {
    const std::string& prefix = routes_.pagesPrefix;
    return path.compare(0, prefix.size(), prefix) == 0 &&
           (path.size() == prefix.size() || path[prefix.size()] == '/');
}

bool Connection::admitUpload() {
    if (++uploadsUnderWay > kMaxUploadsAtOnce) {
        --uploadsUnderWay;
        return false;
    }
    uploading_ = true;
    return true;
}

void Connection::releaseUpload() {
    if (uploading_)
        --uploadsUnderWay;
    uploading_ = false;
}

void Connection::start() {
    beast::error_code ignored; // a client that already hung up is found out by the handshake
    beast::get_lowest_layer(stream_).socket().set_option(net::ip::tcp::no_delay(true), ignored);
    beast::get_lowest_layer(stream_).expires_after(kRequestHeadDeadline);
    beast::get_lowest_layer(stream_).async_read_some(
        net::buffer(scratch_),
        beast::bind_front_handler(&Connection::onFirstBytes, shared_from_this()));
}

void Connection::onFirstBytes(beast::error_code error, size_t size) {
    if (error)
        return;
    if (static_cast<unsigned char>(scratch_[0]) != kTlsHandshakeRecord)
        return answerPlainText();
    // Beast's buffered handshake asks of its handler the signature of the unbuffered one, and
    // then calls it with the bytes used as well: the handler takes both.
    stream_.async_handshake(net::ssl::stream_base::server, net::buffer(scratch_, size),
                            [self = shared_from_this()](beast::error_code failed, size_t = 0) {
                                if (!failed)
                                    self->readHeader();
                            });
}

void Connection::answerPlainText() {
    WebReply reply{
        400, "text/plain; charset=utf-8", "这是 HTTPS 端口，请用 https:// 开头的地址访问。\n", {}};
    prepareReply(std::move(reply), false);
    http::async_write(beast::get_lowest_layer(stream_), reply_,
                      [self = shared_from_this()](beast::error_code, size_t) {
                          beast::error_code ignored;
                          beast::get_lowest_layer(self->stream_)
                              .socket()
                              .shutdown(net::socket_base::shutdown_both, ignored);
                      });
}

void Connection::close() {
    net::post(stream_.get_executor(),
              [self = shared_from_this()] { beast::get_lowest_layer(self->stream_).close(); });
}

// The deadline was set before: at the start for the first request, after the previous reply
// for the next.
void Connection::readHeader() {
    page_ = false;
    request_.emplace();
    request_->header_limit(kMaxHeader);
    // The parser refuses a Content-Length over the limit as it reads the head, before the path
    // is known: it starts at the upload's limit, and onHeader() narrows it for the rest.
    request_->body_limit(kMaxUpload);
    // The head is gathered whole first, so its lines can be looked at before they are parsed.
    gatherHead();
}

void Connection::gatherHead() {
    const auto held = buffer_.data();
    const std::string_view bytes(static_cast<const char*>(held.data()), held.size());
    if (const size_t end = bytes.find("\r\n\r\n"); end != std::string_view::npos)
        return onHead(bytes.substr(0, end + 2));
    if (buffer_.size() >= buffer_.max_size()) { // no head is that long
        return refuse(400);
    }
    stream_.async_read_some(
        buffer_.prepare(std::min(sizeof scratch_, buffer_.max_size() - buffer_.size())),
        [self = shared_from_this()](beast::error_code error, size_t size) {
            if (error)
                return self->onHeader(error, 0);
            self->buffer_.commit(size);
            self->gatherHead();
        });
}

void Connection::onHead(std::string_view lines) {
    if (hasFoldedLine(lines)) {
        return refuse(400);
    }
    http::async_read_header(stream_, buffer_, *request_,
                            beast::bind_front_handler(&Connection::onHeader, shared_from_this()));
}

void Connection::onHeader(beast::error_code error, size_t) {
    if (error == http::error::body_limit)
        return refuse(413);
    if (isMalformed(error))
        return refuse(400);
    if (error)
        return; // closed, reset or out of time: nobody to answer
    beast::get_lowest_layer(stream_).expires_after(kBodyDeadline);
    const auto& head = request_->get();
    page_ = isPage(pathOf(head.target()));
    if (hasUnknownCoding(head))
        return refuse(501);
    // The session is checked before an upload slot is taken: strangers' uploads cannot hold
    // the slots, and theirs are read as any other request (and sent to the sign-in page).
    if (head.method() == http::verb::post && pathOf(head.target()) == routes_.uploadPath &&
        routes_.signedIn(std::string(head[http::field::cookie]))) {
        if (!admitUpload())
            return refuse(503);
        beast::get_lowest_layer(stream_).expires_after(kUploadDeadline);
    } else {
        if (request_->content_length().value_or(0) > kMaxBody)
            return refuse(413);
        request_->body_limit(kMaxBody);
    }
    const auto readBody = [self = shared_from_this()] {
        http::async_read(self->stream_, self->buffer_, *self->request_,
                         beast::bind_front_handler(&Connection::onBody, self));
    };
    if (beast::iequals(request_->get()[http::field::expect], "100-continue")) {
        auto goOn = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                       request_->get().version());
        http::async_write(
            stream_, *goOn,
            [self = shared_from_this(), goOn, readBody](beast::error_code written, size_t) {
                if (!written)
                    readBody();
            });
        return;
    }
    readBody();
}

void Connection::onBody(beast::error_code error, size_t) {
    releaseUpload();
    if (error == http::error::body_limit)
        return refuse(413);
    if (isMalformed(error))
        return refuse(400);
    if (error)
        return;
    passOn();
}

void Connection::passOn() {
    auto& request = request_->get();
    const bool keepAlive = request.keep_alive();
    const auto reply = [self = shared_from_this(), keepAlive](WebReply reply) {
        net::post(self->stream_.get_executor(),
                  [self, keepAlive, reply = std::move(reply)] { self->answer(reply, keepAlive); });
    };
    std::string path = pathOf(request.target());
    if (isPage(path))
        return routes_.pages(
            {std::string(request.method_string()), std::move(path), queryOf(request.target()),
             std::string(request[http::field::cookie]), std::string(request[http::field::host]),
             std::string(request[http::field::origin]),
             std::string(request[http::field::content_type]), std::move(request.body()), client_},
            reply);
    if (request.method() != http::verb::post)
        return answer({404, kJson, kRefusal, {}}, keepAlive);
    routes_.api(std::move(path), std::move(request.body()), client_,
                [reply](ShopApi::Reply answer) {
                    reply({answer.status, kJson, std::move(answer.body), {}});
                });
}

void Connection::prepareReply(WebReply reply, bool keepAlive) {
    addReplyHeaders(reply);
    // A refused request's path may not be known: its reply carries the pages' headers too.
    if (page_ || reply.status >= 400)
        addPageHeaders(reply);
    reply_ = {};
    // A request whose head could not be read has no version yet: answer as HTTP/1.1.
    reply_.version(request_ && request_->get().version() == 10 ? 10 : 11);
    reply_.result(reply.status);
    reply_.set(http::field::content_type, reply.contentType);
    for (const auto& [name, value] : reply.headers)
        reply_.insert(name, value);
    reply_.body() = std::move(reply.body);
    reply_.keep_alive(keepAlive);
    reply_.prepare_payload();
    beast::get_lowest_layer(stream_).expires_after(kReplyDeadline);
}

void Connection::answer(const WebReply& reply, bool keepAlive) {
    prepareReply(reply, keepAlive);
    http::async_write(stream_, reply_,
                      [self = shared_from_this(), keepAlive](beast::error_code error, size_t) {
                          self->onAnswered(error, keepAlive);
                      });
}

void Connection::onAnswered(beast::error_code error, bool keepAlive) {
    if (error)
        return;
    lastProgress_ = std::chrono::steady_clock::now();
    if (keepAlive) {
        beast::get_lowest_layer(stream_).expires_after(kKeepAliveIdle);
        return readHeader();
    }
    beast::get_lowest_layer(stream_).expires_after(kDrainTime);
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) {});
}

void Connection::refuse(int status) {
    prepareReply({status, kJson, kRefusal, {}}, false);
    http::async_write(stream_, reply_,
                      [self = shared_from_this()](beast::error_code error, size_t) {
                          if (error)
                              return;
                          beast::error_code ignored;
                          beast::get_lowest_layer(self->stream_)
                              .socket()
                              .shutdown(net::socket_base::shutdown_send, ignored);
                          beast::get_lowest_layer(self->stream_).expires_after(kDrainTime);
                          self->drain();
                      });
}

void Connection::drain() {
    beast::get_lowest_layer(stream_).async_read_some(
        net::buffer(scratch_), [self = shared_from_this()](beast::error_code error, size_t) {
            if (!error)
                self->drain();
        });
}
