#pragma once

#include "form_data.h"
#include "page_renderer.h"
#include "shop_login.h"
#include "store.h"
#include "store_pool.h"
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
// Requests are answered on the calling thread, several at once, each through a connection
// of the site's own pool with a limit on its work time: a heavy page holds up no other.
class AdminSite {
public:
    static constexpr const char* kPrefix = "/admin";
    static constexpr const char* kUploadPath = "/admin/catalog/import";
    static constexpr const char* kCookie = "pelmora_admin";
    static constexpr auto kIdleLimit = std::chrono::hours(8);
    // However busy, a session ends after this: a token copied off a shared PC does not live on.
    static constexpr auto kLifetime = std::chrono::hours(7 * 24);
    static constexpr int kPageRows = 100;
    // Threads and connections of the pages: each page's request takes one of each.
    static constexpr int kConnections = 2;
    static constexpr auto kWorkTimeLimit = std::chrono::seconds(10);
    static constexpr auto kImportTimeLimit = std::chrono::minutes(10);

    // authorityPem: the shop's CA certificate, offered on the sign-in page for the owner's
    // browsers to trust; empty when the service has none.
    AdminSite(const std::string& databaseUrl, ShopLogin& login, std::string authorityPem = {});

    void handle(const WebRequest& request, const WebAnswer& answer);
    // Whether the Cookie header holds a live session. Safe from any thread.
    bool signedIn(const std::string& cookie);

private:
    struct Session {
        std::string shopId, csrfToken;
    };
    // A request under way: what was asked, and who asks.
    struct Visit {
        const WebRequest& request;
        Store& store;
        FormFields query;
        FormFields form; // a POST's urlencoded fields
        Session session;
    };

    WebReply route(const WebRequest& request);
    WebReply routeSignedIn(Visit& visit);
    std::optional<Session> sessionOf(const std::string& cookie);

    WebReply loginPage(const std::string& shopId, const std::string& error);
    WebReply signIn(const FormFields& form, const std::string& client);
    WebReply signOut(const Visit& visit);

    WebReply recordsPage(const Visit& visit);
    WebReply voidPage(const Visit& visit, long long number, const std::string& reason,
                      const std::string& error);
    WebReply voidRecord(const Visit& visit, long long number);
    WebReply exportCsv(const Visit& visit);

    WebReply stocktakePage(const Visit& visit);
    WebReply stocktakeCsv(const Visit& visit);

    WebReply catalogPage(const Visit& visit, const std::string& notice, const std::string& error,
                         const Store::CatalogEntry& typed = {});
    WebReply catalogEditPage(const Visit& visit, const Store::CatalogEntry& entry,
                             const std::string& error);
    WebReply saveCatalogEntry(const Visit& visit);
    WebReply importCatalog(const Visit& visit);
    WebReply catalogCsv(const Visit& visit);

    // The data every signed-in page's layout shows.
    PageData layoutData(const Visit& visit, const std::string& title) const;

    StorePool stores_;
    // Sessions are read and written through a connection of their own, so that telling who
    // asks never waits for a page's work.
    std::mutex sessionsMutex_;
    std::unique_ptr<Store> sessions_;
    ShopLogin& login_;
    const std::string authorityPem_;
    const std::string authorityFingerprint_;
};

// Reply helpers for the pages.
WebReply htmlReply(int status, std::string html);
WebReply redirect(const std::string& location, int status = 303);
// A CSV file that the browser saves under that name.
WebReply csvDownload(std::string csv, const std::string& fileName);
WebReply messagePage(int status, const std::string& title, const std::string& text);
// Shows a notice or an error above the page's content, where there is one. (A template's
// section shows for any text, the empty one too.)
void showMessages(PageData& data, const std::string& notice, const std::string& error);
