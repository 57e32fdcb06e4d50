/*
 * Serves every request under /admin. handle wraps route, which refuses other methods and
 * cross-site posts, serves the stylesheet, script and CA certificate to anyone, and lets the
 * sign-in form through before taking the lock. Holding mutex_, route then finds the session named
 * by the cookie and passes signed-in visits to routeSignedIn, whose page builders start from
 * layoutData. A session is known only in the store, keyed by a hash of the cookie's token. Every
 * reply, errors included, leaves through handle, which adds the security headers last.
 */
#include "admin_site.h"

#include "admin_assets.h"
#include "certificate_authority.h"
#include "event_log.h"
#include "session_token.h"

#include <cstdlib>
#include <stdexcept>

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

// Milliseconds since the Unix epoch by the wall clock, the unit in which session times are given
// to the store.
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Pages hold a shop's records: no other site may frame them, post to them or read them
// from a cache, and nothing but their own stylesheet and script runs in them.
void addSecurityHeaders(WebReply& reply) {
    reply.headers.insert(
        reply.headers.end(),
        {{"Content-Security-Policy",
          "default-src 'self'; frame-ancestors 'none'; form-action 'self'; base-uri 'none'"},
         {"X-Content-Type-Options", "nosniff"},
         {"X-Frame-Options", "DENY"},
         // Not no-referrer: under it a browser sends "Origin: null" with the pages' own forms,
         // which the Origin check below could not tell from another site's.
         {"Referrer-Policy", "same-origin"},
         {"Cache-Control", "no-store"}});
}

// With ending set, the token is empty and Max-Age=0 makes the browser drop the cookie at once.
// Path=/admin keeps the cookie from being sent to the rest of the server, and SameSite=Strict
// keeps other sites' links and forms from carrying it.
std::string sessionCookie(const std::string& token, bool ending = false) {
    return std::string(AdminSite::kCookie) + "=" + token +
           "; HttpOnly; Secure; SameSite=Strict; Path=/admin" + (ending ? "; Max-Age=0" : "");
}

// "/admin/records/12/void" gives 12; nothing for any other path.
std::optional<long long> voidPathRecord(const std::string& path) {
    const std::string head = "/admin/records/", tail = "/void";
    // A path no longer than head and tail together has no room for digits, e.g.
    // "/admin/records//void" at 20 characters is refused here.
    if (path.size() <= head.size() + tail.size() || path.rfind(head, 0) != 0 ||
        path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
        return std::nullopt;
    const std::string digits = path.substr(head.size(), path.size() - head.size() - tail.size());
    // At most 18 digits, so stoll cannot overflow: eighteen nines is below 2^63. Leading zeros
    // pass, so "007" gives 7.
    if (digits.empty() || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(digits);
}

WebReply assetReply(const std::string& path) {
    // Everything after "/admin/", e.g. "style.css". Only the two named files are served, each with
    // its own content type.
    const std::string name = path.substr(std::string("/admin/").size());
    const char* type = name == "style.css"  ? "text/css; charset=utf-8"
                       : name == "admin.js" ? "text/javascript; charset=utf-8"
                                            : nullptr;
    if (!type)
        return messagePage(404, "页面不存在", "没有这个页面。");
    return {200, type, std::string(adminAssets().at(name)), {}};
}

} // namespace

WebReply htmlReply(int status, std::string html) {
    return {status, kHtml, std::move(html), {}};
}

// The body stays empty and the browser follows Location. The default 303 turns a form's POST into
// a GET of the new page.
WebReply redirect(const std::string& location, int status) {
    return {status, kHtml, {}, {{"Location", location}}};
}

void showMessages(PageData& data, const std::string& notice, const std::string& error) {
    if (!notice.empty())
        data.set("notice", notice);
    if (!error.empty())
        data.set("error", error);
}

WebReply messagePage(int status, const std::string& title, const std::string& text) {
    PageData data;
    data.set("title", title);
    // The text shows as the page's error message.
    showMessages(data, {}, text);
    return htmlReply(status, renderPage("message.html", data));
}

// The fingerprint is worked out once here. With no certificate it stays empty, and so does the one
// the sign-in page shows.
AdminSite::AdminSite(const std::string& databaseUrl, ShopLogin& login, std::string authorityPem)
    : store_(openStore(databaseUrl)), login_(login), authorityPem_(std::move(authorityPem)),
      authorityFingerprint_(authorityPem_.empty() ? "" : sha256Fingerprint(authorityPem_)) {}

// Any std::exception from routing or a page ends as a generic 500 page. The path and error text go
// to the log, never into the reply. The security headers are added after either outcome, so every
// reply carries them.
void AdminSite::handle(const WebRequest& request, const WebAnswer& answer) {
    WebReply reply;
    try {
        reply = route(request);
    } catch (const std::exception& error) {
        logRepeatable("internal error on " + printable(request.path) + ": " + error.what());
        reply = messagePage(500, "出错了", "服务暂时出错，请稍后再试。");
    }
    addSecurityHeaders(reply);
    answer(std::move(reply));
}

WebReply AdminSite::route(const WebRequest& request) {
    // Any other method, HEAD included, gets 405 before the path is looked at.
    const bool get = request.method == "GET", post = request.method == "POST";
    if (!get && !post)
        return messagePage(405, "不支持的请求", "这个页面只接受 GET 和 POST。");
    // A browser names the page a form was sent from. Another site's form is refused before
    // anything else, the sign-in too (where no session token can guard it).
    if (post && !request.origin.empty() && request.origin != "https://" + request.host)
        return messagePage(403, "请求被拒绝", "这个表单不是从本站页面提交的。");
    // The stylesheet, script and certificate need no session, since the sign-in page uses them.
    if (get && (request.path == "/admin/style.css" || request.path == "/admin/admin.js"))
        return assetReply(request.path);
    // Served only when a certificate was given; without one, this path goes on like any other.
    if (get && request.path == "/admin/ca.pem" && !authorityPem_.empty())
        return {200, "application/x-x509-ca-cert", authorityPem_, {}};
    // The password check takes its time outside the lock, so guesses do not hold up pages.
    if (request.path == "/admin/login" && post)
        return signIn(parseFormFields(request.body));
    // From here to the reply the lock is held, so the store connection serves one request at a
    // time.
    std::lock_guard lock(mutex_);
    if (request.path == "/admin/login") {
        // Only a GET reaches here, since a POST went to signIn. A browser already signed in goes
        // straight to its records.
        if (sessionOf(request))
            return redirect("/admin/records", 302);
        return loginPage({}, {});
    }
    const std::optional<Session> session = sessionOf(request);
    // Without a valid session, every other path, unknown ones included, leads to the sign-in page
    // rather than to a 404.
    if (!session)
        return redirect("/admin/login", 302);
    // The query is parsed for GET and POST alike. The form stays empty unless the POST branch
    // fills it.
    Visit visit{request, parseFormFields(request.query), {}, *session};
    if (post) {
        // A multipart upload carries its token among its parts; its handler checks it.
        if (request.path != kUploadPath) {
            visit.form = parseFormFields(request.body);
            // The token is matched for every urlencoded POST, sign-out included. A missing csrf
            // field reads as empty and is compared like any other value.
            if (!sameSecret(fieldOf(visit.form, "csrf"), session->csrfToken))
                return messagePage(403, "表单已过期", "请刷新页面后重新提交。");
        }
    }
    return routeSignedIn(visit);
}

// Paths are matched by exact text in this order, and the method chooses between a page and its
// action. For "/admin/records/12/void", a GET shows the confirmation page and a POST voids record
// 12. A method that a path does not take ends in the 404 page.
WebReply AdminSite::routeSignedIn(Visit& visit) {
    const std::string& path = visit.request.path;
    const bool post = visit.request.method == "POST";
    if (path == "/admin" || path == "/admin/")
        return redirect("/admin/records", 302);
    if (path == "/admin/logout" && post)
        return signOut(visit);
    if (path == "/admin/records" && !post)
        return recordsPage(visit);
    if (const auto number = voidPathRecord(path))
        return post ? voidRecord(visit, *number) : voidPage(visit, *number, {}, {});
    if (path == "/admin/export" && !post)
        return exportCsv(visit);
    if (path == "/admin/stocktake" && !post)
        return stocktakePage(visit);
    if (path == "/admin/catalog")
        return post ? saveCatalogEntry(visit) : catalogPage(visit, {}, {});
    if (path == "/admin/catalog/edit" && !post) {
        // The barcode comes from the query, where the catalogue's edit links carry it url-encoded.
        const auto entry = store_->catalogEntry(fieldOf(visit.query, "barcode"));
        if (!entry)
            return messagePage(404, "商品不存在", "商品库里没有这个条码。");
        return catalogEditPage(visit, *entry, {});
    }
    if (path == kUploadPath && post)
        return importCatalog(visit);
    return messagePage(404, "页面不存在", "没有这个页面。");
}

// Only a 64-character lowercase hexadecimal token is looked up. The store gets its hash, never the
// token, along with the time now and the moment kIdleLimit earlier (28,800,000 ms before now).
// When the store returns a session, its shop and CSRF token become the Session.
std::optional<AdminSite::Session> AdminSite::sessionOf(const WebRequest& request) {
    const std::string token = cookieValue(request.cookie, kCookie);
    if (token.size() != 64 || token.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt; // not one of ours: no need to ask the database
    const long long now = nowMs();
    const auto found = store_->useSession(
        tokenHash(token), now,
        now - std::chrono::duration_cast<std::chrono::milliseconds>(kIdleLimit).count());
    if (!found)
        return std::nullopt;
    return Session{found->shopId, found->csrfToken};
}

// The typed shop ID comes back in the form. A page with an error answers 401, a plain one 200.
WebReply AdminSite::loginPage(const std::string& shopId, const std::string& error) {
    PageData data;
    data.set("title", std::string("登录"));
    data.set("shopId", shopId);
    data.set("caFingerprint", authorityFingerprint_);
    showMessages(data, {}, error);
    return htmlReply(error.empty() ? 200 : 401, renderPage("login.html", data));
}

// Both fields are cut to 100 characters before the check, and an empty shop ID is answered without
// asking login_. Only Accepted goes on: it makes a session token and a separate CSRF token and
// stores the session by the token's hash under the lock. It then sends only the token to the
// browser, in the cookie, with a 303 to the records.
WebReply AdminSite::signIn(const FormFields& form) {
    const std::string shopId = typedText(fieldOf(form, "shopid"), 100);
    if (shopId.empty())
        return loginPage({}, "请输入店铺ID和密码");
    switch (login_.check(shopId, typedText(fieldOf(form, "password"), 100))) {
    case ShopLogin::Outcome::LockedOut:
        return loginPage(shopId, ShopLogin::kLockedOutText);
    case ShopLogin::Outcome::Refused:
        return loginPage(shopId, ShopLogin::kRefusedText);
    case ShopLogin::Outcome::Accepted:
        break;
    }
    // A new token at every sign-in: a token planted before it is worth nothing after.
    const std::string token = randomToken();
    const long long now = nowMs();
    {
        std::lock_guard lock(mutex_);
        store_->addSession(
            tokenHash(token), {shopId, randomToken()}, now,
            now - std::chrono::duration_cast<std::chrono::milliseconds>(kIdleLimit).count());
    }
    WebReply reply = redirect("/admin/records");
    reply.headers.emplace_back("Set-Cookie", sessionCookie(token));
    return reply;
}

// Runs under route's lock. The session is ended by the hash of the cookie's token, and the cookie
// is replaced by an empty, already expired one.
WebReply AdminSite::signOut(const Visit& visit) {
    store_->endSession(tokenHash(cookieValue(visit.request.cookie, kCookie)));
    WebReply reply = redirect("/admin/login");
    reply.headers.emplace_back("Set-Cookie", sessionCookie({}, true));
    return reply;
}

// The CSRF token set here is what every signed-in form sends back as its csrf field.
PageData AdminSite::layoutData(const Visit& visit, const std::string& title) const {
    PageData data;
    data.set("title", title);
    data.set("signedIn", true);
    data.set("shopId", visit.session.shopId);
    data.set("csrf", visit.session.csrfToken);
    return data;
}
