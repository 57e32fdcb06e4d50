#pragma once

#include "form_data.h"
#include "page_renderer.h"
#include "shop_login.h"
#include "store.h"
#include "web_exchange.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The shop owner's pages under /admin/: sign-in, the day's records with voids and CSV, the
// stocktake differences, and the catalogue. Server-rendered HTML that works without script.
// A signed-in browser holds a random token in a cookie; the session lives in the store, so
// a restart or another instance on a shared database knows it. Every form that changes
// something carries the session's CSRF token, and a shop sees only its own rows.
// Requests are answered on the calling thread, one at a time (but for the password check),
// through the site's own connection to the database.
class AdminSite {
public:
    static constexpr const char* kPrefix = "/admin";
    static constexpr const char* kUploadPath = "/admin/catalog/import";
    static constexpr const char* kCookie = "pelmora_admin";
    static constexpr auto kIdleLimit = std::chrono::hours(8);
    static constexpr int kPageRows = 100;

    // authorityPem: the shop's CA certificate, offered on the sign-in page for the owner's
    // browsers to trust; empty when the service has none.
    AdminSite(const std::string& databaseUrl, ShopLogin& login, std::string authorityPem = {});

    void handle(const WebRequest& request, const WebAnswer& answer);

private:
    struct Session {
        std::string shopId, csrfToken;
    };
    // A request under way: what was asked, and who asks.
    struct Visit {
        const WebRequest& request;
        FormFields query;
        FormFields form; // a POST's urlencoded fields
        Session session;
    };

    WebReply route(const WebRequest& request);
    WebReply routeSignedIn(Visit& visit);
    std::optional<Session> sessionOf(const WebRequest& request);

    WebReply loginPage(const std::string& shopId, const std::string& error);
    WebReply signIn(const FormFields& form);
    WebReply signOut(const Visit& visit);

    WebReply recordsPage(const Visit& visit);
    WebReply voidPage(const Visit& visit, long long number, const std::string& reason,
                      const std::string& error);
    WebReply voidRecord(const Visit& visit, long long number);
    WebReply exportCsv(const Visit& visit);

    WebReply stocktakePage(const Visit& visit);

    WebReply catalogPage(const Visit& visit, const std::string& notice, const std::string& error,
                         const Store::CatalogEntry& typed = {});
    WebReply catalogEditPage(const Visit& visit, const Store::CatalogEntry& entry,
                             const std::string& error);
    WebReply saveCatalogEntry(const Visit& visit);
    WebReply importCatalog(const Visit& visit);

    // The data every signed-in page's layout shows.
    PageData layoutData(const Visit& visit, const std::string& title) const;

    std::mutex mutex_;
    std::unique_ptr<Store> store_;
    ShopLogin& login_;
    const std::string authorityPem_;
    const std::string authorityFingerprint_;
};

// Reply helpers for the pages.
WebReply htmlReply(int status, std::string html);
WebReply redirect(const std::string& location, int status = 303);
WebReply messagePage(int status, const std::string& title, const std::string& text);
// Shows a notice or an error above the page's content, where there is one. (A template's
// section shows for any text, the empty one too.)
void showMessages(PageData& data, const std::string& notice, const std::string& error);
