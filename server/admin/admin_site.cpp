#include "admin_site.h"

#include "admin_assets.h"
#include "certificate_authority.h"
#include "event_log.h"
#include "session_token.h"

#include <cstdlib>
#include <stdexcept>

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The earliest last use, and the earliest start, of a session still alive now.
std::pair<long long, long long> sessionLimits(long long now) {
    using std::chrono::duration_cast, std::chrono::milliseconds;
    return {now - duration_cast<milliseconds>(AdminSite::kIdleLimit).count(),
            now - duration_cast<milliseconds>(AdminSite::kLifetime).count()};
}

std::string sessionCookie(const std::string& token, bool ending = false) {
    return std::string(AdminSite::kCookie) + "=" + token +
           "; HttpOnly; Secure; SameSite=Strict; Path=/admin" + (ending ? "; Max-Age=0" : "");
}

// "/admin/records/12/void" gives 12; nothing for any other path.
std::optional<long long> voidPathRecord(const std::string& path) {
    const std::string head = "/admin/records/", tail = "/void";
    if (path.size() <= head.size() + tail.size() || path.rfind(head, 0) != 0 ||
        path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
        return std::nullopt;
    const std::string digits = path.substr(head.size(), path.size() - head.size() - tail.size());
    if (digits.empty() || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(digits);
}

WebReply assetReply(const std::string& path) {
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

WebReply redirect(const std::string& location, int status) {
    return {status, kHtml, {}, {{"Location", location}}};
}

WebReply csvDownload(std::string csv, const std::string& fileName) {
    return {200,
            "text/csv; charset=utf-8",
            std::move(csv),
            {{"Content-Disposition", "attachment; filename=\"" + fileName + "\""}}};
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
    showMessages(data, {}, text);
    return htmlReply(status, renderPage("message.html", data));
}

AdminSite::AdminSite(const std::string& databaseUrl, ShopLogin& login, std::string authorityPem)
    : stores_(databaseUrl, kConnections, kWorkTimeLimit), sessions_(openStore(databaseUrl)),
      login_(login), authorityPem_(std::move(authorityPem)),
      authorityFingerprint_(authorityPem_.empty() ? "" : sha256Fingerprint(authorityPem_)) {}

bool AdminSite::signedIn(const std::string& cookie) {
    return sessionOf(cookie).has_value();
}

void AdminSite::handle(const WebRequest& request, const WebAnswer& answer) {
    WebReply reply;
    try {
        reply = route(request);
    } catch (const std::exception& error) {
        logRepeatable("internal error on " + printable(request.path) + ": " + error.what());
        reply = messagePage(500, "出错了", "服务暂时出错，请稍后再试。");
    }
    answer(std::move(reply));
}

WebReply AdminSite::route(const WebRequest& request) {
    const bool get = request.method == "GET", post = request.method == "POST";
    if (!get && !post)
        return messagePage(405, "不支持的请求", "这个页面只接受 GET 和 POST。");
    // A browser names the page a form was sent from. Another site's form is refused before
    // anything else, the sign-in too (where no session token can guard it).
    if (post && !request.origin.empty() && request.origin != "https://" + request.host)
        return messagePage(403, "请求被拒绝", "这个表单不是从本站页面提交的。");
    if (get && (request.path == "/admin/style.css" || request.path == "/admin/admin.js"))
        return assetReply(request.path);
    if (get && request.path == "/admin/ca.pem" && !authorityPem_.empty())
        return {200, "application/x-x509-ca-cert", authorityPem_, {}};
    // The password check takes its time outside the lock, so guesses do not hold up pages.
    if (request.path == "/admin/login" && post)
        return signIn(parseFormFields(request.body), request.client);
    const std::optional<Session> session = sessionOf(request.cookie);
    if (request.path == "/admin/login")
        return session ? redirect("/admin/records", 302) : loginPage({}, {});
    if (!session)
        return redirect("/admin/login", 302);
    const StorePool::Loan store = stores_.borrow();
    Visit visit{request, *store, parseFormFields(request.query), {}, *session};
    if (post) {
        // A multipart upload carries its token among its parts; its handler checks it.
        if (request.path != kUploadPath) {
            visit.form = parseFormFields(request.body);
            if (!sameSecret(fieldOf(visit.form, "csrf"), session->csrfToken))
                return messagePage(403, "表单已过期", "请刷新页面后重新提交。");
        }
    }
    return routeSignedIn(visit);
}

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
    if (path == "/admin/stocktake/export" && !post)
        return stocktakeCsv(visit);
    if (path == "/admin/catalog/export" && !post)
        return catalogCsv(visit);
    if (path == "/admin/catalog")
        return post ? saveCatalogEntry(visit) : catalogPage(visit, {}, {});
    if (path == "/admin/catalog/edit" && !post) {
        const auto entry = visit.store.catalogEntry(fieldOf(visit.query, "barcode"));
        if (!entry)
            return messagePage(404, "商品不存在", "商品库里没有这个条码。");
        return catalogEditPage(visit, *entry, {});
    }
    if (path == kUploadPath && post)
        return importCatalog(visit);
    return messagePage(404, "页面不存在", "没有这个页面。");
}

std::optional<AdminSite::Session> AdminSite::sessionOf(const std::string& cookie) {
    const std::string token = cookieValue(cookie, kCookie);
    if (token.size() != 64 || token.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt; // not one of ours: no need to ask the database
    const long long now = nowMs();
    const auto [idleSince, startedSince] = sessionLimits(now);
    std::lock_guard lock(sessionsMutex_);
    const auto found = sessions_->useSession(tokenHash(token), now, idleSince, startedSince);
    if (!found)
        return std::nullopt;
    return Session{found->shopId, found->csrfToken};
}

WebReply AdminSite::loginPage(const std::string& shopId, const std::string& error) {
    PageData data;
    data.set("title", std::string("登录"));
    data.set("shopId", shopId);
    data.set("caFingerprint", authorityFingerprint_);
    showMessages(data, {}, error);
    return htmlReply(error.empty() ? 200 : 401, renderPage("login.html", data));
}

WebReply AdminSite::signIn(const FormFields& form, const std::string& client) {
    const std::string shopId = typedText(fieldOf(form, "shopid"), 100);
    if (shopId.empty())
        return loginPage({}, "请输入店铺ID和密码");
    switch (login_.checkAndWait(shopId, typedText(fieldOf(form, "password"), 100), client)) {
    case ShopLogin::Outcome::LockedOut:
        return loginPage(shopId, ShopLogin::kLockedOutText);
    case ShopLogin::Outcome::Busy:
        return loginPage(shopId, ShopLogin::kBusyText);
    case ShopLogin::Outcome::Refused:
        return loginPage(shopId, ShopLogin::kRefusedText);
    case ShopLogin::Outcome::Accepted:
        break;
    }
    // A new token at every sign-in: a token planted before it is worth nothing after.
    const std::string token = randomToken();
    const long long now = nowMs();
    {
        std::lock_guard lock(sessionsMutex_);
        const auto [idleSince, startedSince] = sessionLimits(now);
        sessions_->addSession(tokenHash(token), {shopId, randomToken()}, now, idleSince,
                              startedSince);
    }
    WebReply reply = redirect("/admin/records");
    reply.headers.emplace_back("Set-Cookie", sessionCookie(token));
    return reply;
}

WebReply AdminSite::signOut(const Visit& visit) {
    {
        std::lock_guard lock(sessionsMutex_);
        sessions_->endSession(tokenHash(cookieValue(visit.request.cookie, kCookie)));
    }
    WebReply reply = redirect("/admin/login");
    reply.headers.emplace_back("Set-Cookie", sessionCookie({}, true));
    return reply;
}

PageData AdminSite::layoutData(const Visit& visit, const std::string& title) const {
    PageData data;
    data.set("title", title);
    data.set("signedIn", true);
    data.set("shopId", visit.session.shopId);
    data.set("csrf", visit.session.csrfToken);
    return data;
}
