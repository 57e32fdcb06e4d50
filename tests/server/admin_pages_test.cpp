// The owner's pages at the HTTP level: who may see and change what, and what every reply
// carries. The journeys through the pages run in a real browser (tests/admin).
#include "data_dir.h"
#include "local_time.h"
#include "password.h"
#include "postgres_connection.h"
#include "service_process.h"
#include "shop_server.h"
#include "sqlite_store.h"
#include "statement.h"
#include "test_database.h"
#include "tls_client.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A signed-in session as the tests hold it: the value of the pelmora_admin cookie and the CSRF
// token read from the records page. Both stay empty when sign-in sets no cookie, and the token
// alone stays empty when the page has no hidden csrf field.
struct Browser {
    std::string cookie, csrf;
};

// One request to the pages of the service on the port, whose certificate the CA file signs.
HttpReply sendTo(const std::string& caFile, int port, const std::string& method,
                 const std::string& target, const std::string& cookie = {},
                 const std::string& body = {}, const std::string& more = {}) {
    // Each call opens its own TLS connection, checked against the given CA file, and asks for
    // Connection: close. So every request stands alone, and nothing carries over between calls
    // except the cookie passed in.
    const TlsClientContext client(caFile);
    TlsConnection connection(client, port);
    std::string request = method + " " + target +
                          " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                          "\r\nConnection: close\r\n" + more;
    // An empty cookie sends no Cookie header at all, which is how the "no session" cases reach the
    // pages.
    if (!cookie.empty())
        request += "Cookie: pelmora_admin=" + cookie + "\r\n";
    // POST defaults are added only when the caller's extra headers lack them. This lets uploadTo
    // and the oversized-body check set their own Content-Type or Content-Length without a
    // duplicate header. The search is case-sensitive.
    if (method == "POST" && more.find("Content-Type") == std::string::npos)
        request += "Content-Type: application/x-www-form-urlencoded\r\n";
    if (method == "POST" && more.find("Content-Length") == std::string::npos)
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // A failed send is only a non-fatal expectation, and reading still goes ahead. A reply that
    // cannot be read becomes a default HttpReply, so the caller's status checks fail instead of
    // the test crashing.
    EXPECT_TRUE(connection.send(request + "\r\n" + body));
    return connection.readReply().value_or(HttpReply{});
}

// Signs in by posting the login form, takes the hex session token from Set-Cookie, then loads the
// records page to pick up the CSRF token from its hidden field. The shop id and password are
// joined into the form body without URL-encoding.
Browser signInTo(const std::string& caFile, int port, const std::string& shopId,
                 const std::string& password) {
    const HttpReply reply = sendTo(caFile, port, "POST", "/admin/login", {},
                                   "shopid=" + shopId + "&password=" + password);
    std::smatch token;
    const std::string setCookie = reply.header("Set-Cookie");
    if (!std::regex_search(setCookie, token, std::regex("pelmora_admin=([0-9a-f]+)")))
        return {};
    // token[1] is the captured hex value; the CSRF token is filled in only after the records page
    // is read with this cookie.
    Browser browser{token[1], {}};
    const std::string page = sendTo(caFile, port, "GET", "/admin/records", browser.cookie).body;
    std::smatch csrf;
    if (std::regex_search(page, csrf, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\"")))
        browser.csrf = csrf[1];
    return browser;
}

// A browser's file upload to the catalogue import: multipart/form-data with the token among
// its parts.
HttpReply uploadTo(const std::string& caFile, int port, const Browser& browser,
                   const std::string& csrf, const std::string& file) {
    // The boundary is fixed, so no uploaded file may contain it, or the server would see the part
    // end early.
    const std::string boundary = "----formboundary7MA4YWxk";
    // The CSRF part comes first, then the file part named goods.csv, typed text/csv, and then the
    // closing boundary with its trailing "--". The caller chooses the token, so the tests can also
    // send one that does not belong to the session.
    const std::string body =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"csrf\"\r\n\r\n" + csrf +
        "\r\n--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"goods.csv\"\r\n"
        "Content-Type: text/csv\r\n\r\n" +
        file + "\r\n--" + boundary + "--\r\n";
    // Both Content-Type and Content-Length are passed in the extra headers, so sendTo adds
    // neither. The length is counted over the whole multipart body.
    return sendTo(caFile, port, "POST", "/admin/catalog/import", browser.cookie, body,
                  "Content-Type: multipart/form-data; boundary=" + boundary +
                      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n");
}

// One in-process service is started once and shared by every test in this suite, so rows added by
// one test are visible to the others. Each test therefore uses its own barcodes or shops.
class AdminPagesTest : public ::testing::Test {
protected:
    // Static inline members let SetUpTestSuite fill them in and let the static helpers reach them
    // without a test instance.
    static inline std::unique_ptr<ServedInProcess> service;
    static inline DataDir data;
    static inline int port = 0;

    static void SetUpTestSuite() {
        DataDir fresh = freshData();
        // The second shop is written straight into the SQLite store before the service starts on
        // that directory.
        SqliteStore(fresh.databasePath()).addShop("200002", hashPassword("other"));
        service = std::make_unique<ServedInProcess>(fresh);
        // The directory is taken from the running service, so the certificate and database paths
        // match what it serves.
        data = service->data;
        port = service->port();
    }
    // Resetting the pointer stops the service after the suite's last test.
    static void TearDownTestSuite() { service.reset(); }

    static HttpReply send(const std::string& method, const std::string& target,
                          const std::string& cookie = {}, const std::string& body = {},
                          const std::string& more = {}) {
        return sendTo(data.certificatePath(), port, method, target, cookie, body, more);
    }
    static Browser signIn(const std::string& shopId, const std::string& password) {
        return signInTo(data.certificatePath(), port, shopId, password);
    }

    // Adds a goods row through the app's JSON endpoint, not the pages. Values are spliced into the
    // JSON as they are, and anything but an exact success reply fails the test. The ASSERT returns
    // only from this helper.
    static void addGoods(const std::string& shopId, const std::string& barcode,
                         const std::string& name) {
        const TlsClientContext client(data.certificatePath());
        ASSERT_EQ(postOnce(client, port, "/app/goods/add",
                           R"({"shopid":")" + shopId + R"(","barcode":")" + barcode +
                               R"(","name":")" + name + R"(","amount":"1","price":"2"})")
                      .body,
                  R"({"success":true})");
    }
};

// A good sign-in gets a 303 to the records page and a 64-hex-digit cookie. regex_match checks the
// whole Set-Cookie value, attribute order included. A wrong password gets 401, no cookie and the
// error text.
TEST_F(AdminPagesTest, SignInSetsAGuardedCookieAndAWrongPasswordIsRefused) {
    const HttpReply signedIn = send("POST", "/admin/login", {}, "shopid=100001&password=secret");
    EXPECT_EQ(signedIn.status, 303);
    EXPECT_EQ(signedIn.header("Location"), "/admin/records");
    EXPECT_TRUE(std::regex_match(signedIn.header("Set-Cookie"),
                                 std::regex("pelmora_admin=[0-9a-f]{64}; HttpOnly; Secure; "
                                            "SameSite=Strict; Path=/admin")))
        << signedIn.header("Set-Cookie");
    const HttpReply refused = send("POST", "/admin/login", {}, "shopid=100001&password=wrong");
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.header("Set-Cookie"), "");
    EXPECT_NE(refused.body.find("店铺ID或密码错误"), std::string::npos);
}

TEST_F(AdminPagesTest, OnlyASignedInShopWithItsOwnTokenReachesItsOwnRows) {
    addGoods("100001", "6900000000001", "first shop's");
    addGoods("200002", "6900000000002", "second shop's");
    const Browser first = signIn("100001", "secret"), second = signIn("200002", "other");
    ASSERT_FALSE(first.csrf.empty());
    ASSERT_FALSE(second.csrf.empty());
    const std::string firstsPage = send("GET", "/admin/records", first.cookie).body;
    // The apostrophe in the name comes back escaped as &apos;, so the search uses the escaped
    // form.
    EXPECT_NE(firstsPage.find("first shop&apos;s"), std::string::npos);
    EXPECT_EQ(firstsPage.find("second shop"), std::string::npos);
    std::smatch row;
    const std::string secondsPage = send("GET", "/admin/records", second.cookie).body;
    // The first data-record id on the second shop's page names one of its rows. Its void URL is
    // the target of the cross-shop cases.
    ASSERT_TRUE(std::regex_search(secondsPage, row, std::regex("data-record=\"([0-9]+)\"")));
    const std::string secondsVoid = "/admin/records/" + row[1].str() + "/void";

    // One request with its expected status and Location. An empty location expects no Location
    // header, since header() gives "" when the header is absent.
    struct Case {
        const char* what;
        std::string method, target, cookie, body;
        int status;
        std::string location;
    };
    // No session, or an unknown one, redirects to sign-in with 302, even for a form post. A real
    // session with a missing or foreign token gets 403. Another shop's row answers 404, like a
    // page that does not exist. The last case shows the same URL gives 200 to its owner, so those
    // 404s come from ownership.
    const Case cases[] = {
        {"no session", "GET", "/admin/records", {}, {}, 302, "/admin/login"},
        {"no session, a form",
         "POST",
         "/admin/logout",
         {},
         "csrf=" + first.csrf,
         302,
         "/admin/login"},
        {"a made-up session",
         "GET",
         "/admin/records",
         std::string(64, 'a'),
         {},
         302,
         "/admin/login"},
        {"no CSRF token", "POST", "/admin/logout", first.cookie, {}, 403, {}},
        {"another session's CSRF token",
         "POST",
         "/admin/logout",
         first.cookie,
         "csrf=" + second.csrf,
         403,
         {}},
        {"another shop's row", "GET", secondsVoid, first.cookie, {}, 404, {}},
        {"voiding another shop's row",
         "POST",
         secondsVoid,
         first.cookie,
         "csrf=" + first.csrf + "&reason=x",
         404,
         {}},
        {"no such page", "GET", "/admin/nothing", first.cookie, {}, 404, {}},
        {"its own row", "GET", secondsVoid, second.cookie, {}, 200, {}},
    };
    for (const Case& c : cases) {
        const HttpReply reply = send(c.method, c.target, c.cookie, c.body);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(reply.header("Location"), c.location) << c.what;
    }
    // After the first shop's void attempt, the second shop's page still shows its row's status
    // text.
    EXPECT_NE(send("GET", "/admin/records", second.cookie).body.find("有效"), std::string::npos)
        << "the second shop's row is still live";
}

TEST_F(AdminPagesTest, EveryValueIsEscapedAndEveryReplyCarriesTheSecurityHeaders) {
    // The raw string puts a backslash before each quote, which keeps addGoods' JSON well-formed.
    // The stored name then holds a script tag and a plain quote that would end an HTML attribute.
    addGoods("100001", "6900000000003", R"(<script>alert(1)</script>\" onmouseover=\"x)");
    const Browser owner = signIn("100001", "secret");
    // The filter carries <script>alert URL-encoded, and it must come back escaped inside the
    // search box's value attribute.
    const std::string page = send("GET", "/admin/records?q=%3Cscript%3Ealert", owner.cookie).body;
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_EQ(page.find("\" onmouseover"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;&quot; onmouseover"),
              std::string::npos);
    EXPECT_NE(page.find("value=\"&lt;script&gt;alert\""), std::string::npos)
        << "the filter as typed, escaped";

    // The list spans the sign-in page, signed-in pages, an unknown page, a stylesheet and a method
    // the pages do not serve. This shows the headers come with error replies too.
    const std::pair<std::string, std::string> replies[] = {
        {"GET", "/admin/login"},      {"GET", "/admin/records"}, {"GET", "/admin/stocktake"},
        {"GET", "/admin/catalog"},    {"GET", "/admin/missing"}, {"GET", "/admin/style.css"},
        {"DELETE", "/admin/records"},
    };
    for (const auto& [method, target] : replies) {
        const HttpReply reply = send(method, target, owner.cookie);
        // rfind(..., 0) == 0 checks that the policy starts with default-src 'self'. A missing
        // header yields npos and fails.
        EXPECT_EQ(reply.header("Content-Security-Policy").rfind("default-src 'self'", 0), 0u)
            << method << " " << target;
        EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff") << target;
        EXPECT_EQ(reply.header("X-Frame-Options"), "DENY") << target;
        EXPECT_EQ(reply.header("Cache-Control"), "no-store") << target;
    }
}

TEST_F(AdminPagesTest, FormsFromAnotherSiteAndOversizedBodiesAreRefused) {
    const Browser owner = signIn("100001", "secret");
    EXPECT_EQ(send("POST", "/admin/logout", owner.cookie, "csrf=" + owner.csrf,
                   "Origin: https://evil.example\r\n")
                  .status,
              403);
    EXPECT_EQ(send("POST", "/admin/login", {}, "shopid=100001&password=secret",
                   "Origin: https://evil.example\r\n")
                  .status,
              403)
        << "a sign-in forced from another site";
    EXPECT_EQ(send("POST", "/admin/login", {}, "shopid=100001&password=secret", "Origin: null\r\n")
                  .status,
              403);
    EXPECT_EQ(send("POST", "/admin/login", {}, "shopid=100001&password=secret",
                   "Origin: https://localhost:" + std::to_string(port) + "\r\n")
                  .status,
              303)
        << "the service's own form";
    // A 70 KiB form body is refused with 413.
    EXPECT_EQ(send("POST", "/admin/catalog", owner.cookie,
                   "csrf=" + owner.csrf + "&q=" + std::string(70 * 1024, 'x'))
                  .status,
              413);
    // Only the header claims 9000000 bytes, and no body follows. The 413 must therefore come from
    // the header alone, because the body never arrives.
    EXPECT_EQ(send("POST", "/admin/catalog/import", owner.cookie, {}, "Content-Length: 9000000\r\n")
                  .status,
              413);
}

TEST_F(AdminPagesTest, TheCatalogueImportTakesAFileWholeOrNotAtAll) {
    const Browser owner = signIn("100001", "secret");
    // The lookup asks the app's barcode search and returns its raw JSON, where success is false
    // for an unknown barcode.
    const auto upload = [&](const std::string& csrf, const std::string& file) {
        return uploadTo(data.certificatePath(), port, owner, csrf, file);
    };
    const auto lookup = [&](const std::string& barcode) {
        const TlsClientContext client(data.certificatePath());
        return postOnce(client, port, "/sh/code/search", R"({"barcode":")" + barcode + R"("})")
            .body;
    };
    const HttpReply bad = upload(owner.csrf, "barcode,name,guige,price\r\n"
                                             "6900000000101,梨,1kg,5\r\n"
                                             "6900000000102,桃,1kg,five\r\n");
    EXPECT_NE(bad.body.find("第 3 行"), std::string::npos) << "the first bad line is named";
    EXPECT_EQ(lookup("6900000000101"), R"({"success":false})") << "nothing of it was stored";
    // A well-formed token that is not this session's is refused.
    EXPECT_EQ(upload(std::string(64, '0'), "6900000000101,梨,1kg,5\r\n").status, 403);

    // This file has no header row, and it imports both lines.
    const HttpReply good =
        upload(owner.csrf, "6900000000101,梨,1kg,5\r\n6900000000102,桃,1kg,6\r\n");
    EXPECT_EQ(good.status, 200);
    EXPECT_NE(good.body.find("已导入 2 条商品"), std::string::npos);
    EXPECT_EQ(lookup("6900000000102"), R"({"success":true,"name":"桃","guige":"1kg","price":"6"})");
}

// Three connections without a cookie announce a 60000-byte upload, send only the opening boundary
// and then stall. They stay open in strangers until the test ends. The pause gives the server time
// to start reading them before the owner's upload.
TEST_F(AdminPagesTest, StrangersSlowUploadsTakeNoUploadSlotFromTheOwner) {
    const Browser owner = signIn("100001", "secret");
    const TlsClientContext client(data.certificatePath());
    std::vector<std::unique_ptr<TlsConnection>> strangers;
    for (int i = 0; i < 3; ++i) {
        strangers.push_back(std::make_unique<TlsConnection>(client, port));
        strangers.back()->send("POST /admin/catalog/import HTTP/1.1\r\nHost: localhost\r\n"
                               "Content-Type: multipart/form-data; boundary=B\r\n"
                               "Content-Length: 60000\r\n\r\n--B\r\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The owner's file part has a name but no filename or Content-Type.
    const std::string body = "--B\r\nContent-Disposition: form-data; name=\"csrf\"\r\n\r\n" +
                             owner.csrf +
                             "\r\n--B\r\nContent-Disposition: form-data; name=\"file\""
                             "\r\n\r\n6900000000201,李,1kg,5\r\n--B--\r\n";
    const HttpReply imported =
        send("POST", "/admin/catalog/import", owner.cookie, body,
             "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n");
    EXPECT_EQ(imported.status, 200);
    EXPECT_NE(imported.body.find("已导入 1 条商品"), std::string::npos) << imported.body;
}

// A part without header lines, large enough that reading past its end would leave the
// process's memory: the service goes on answering.
TEST_F(AdminPagesTest, APartWithoutHeadersIsReadAsNoField) {
    const Browser owner = signIn("100001", "secret");
    // A blank line right after the boundary gives the part an empty header block, followed by 60
    // KiB of filler.
    const std::string body = "--B\r\n\r\n" + std::string(60 * 1024, 'x') + "\r\n--B--\r\n";
    const HttpReply reply =
        send("POST", "/admin/catalog/import", owner.cookie, body,
             "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n");
    // With no csrf field found, the upload is refused. A later sign-in page answering 200 shows
    // the service is still running.
    EXPECT_EQ(reply.status, 403) << "no token among its parts";
    EXPECT_EQ(send("GET", "/admin/login").status, 200);
}

// What the command line writes to standard output.
std::string commandOutput(const std::string& arguments) {
    // The arguments go through the shell unquoted, so the data path must not contain spaces or
    // shell characters.
    const std::string command = std::string(SHOP_SERVICE_EXECUTABLE) + " " + arguments;
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_TRUE(pipe) << command;
    if (!pipe)
        return {};
    std::string output;
    char buffer[4096];
    // Reading stops when fread returns 0. pclose returns the command's exit status, which must be
    // 0.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return output;
}

// The owner opens the pages' downloads in a spreadsheet: Chinese column names, and for the
// records any range of days, row for row what export writes for it.
TEST_F(AdminPagesTest, ARangeOfDaysDownloadsAsExportWritesItUnderChineseColumnNames) {
    // The rows are written straight into the journal at noon UTC on four days, including the last
    // day of February. The name holds a comma and the price starts with "=". The test demands only
    // that the page matches what export writes for them.
    SqliteStore(data.databasePath()).addShop("300003", hashPassword("third"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(data.databasePath().c_str(), &db), SQLITE_OK);
    for (const char* day : {"2026-02-28", "2026-03-01", "2026-03-02", "2026-03-03"})
        Statement(db, "INSERT INTO journal (kind, shop_id, barcode, name, price, amount, "
                      "received_at) VALUES ('goods', '300003', '6900000000017', '可乐, 大瓶', "
                      "'=1+2', '3', ?)")
            .bind(std::string(day) + "T12:00:00.000Z")
            .step();
    sqlite3_close(db);
    const Browser owner = signIn("300003", "third");
    // The range is inclusive, so only the rows of 03-01 and 03-02 are expected. The filename joins
    // a kind name with both dates.
    const HttpReply range =
        send("GET", "/admin/export?kind=goods&from=2026-03-01&to=2026-03-02", owner.cookie);
    EXPECT_EQ(range.status, 200);
    EXPECT_EQ(range.header("Content-Disposition"),
              "attachment; filename=\"stock-in-2026-03-01_2026-03-02.csv\"");
    const std::string exported = commandOutput("export --shop 300003 goods --since 2026-03-01 "
                                               "--until 2026-03-02 --data " +
                                               data.path);
    // The page's first line is the UTF-8 byte-order mark, the Chinese column names and CRLF.
    const std::string header = "\xEF\xBB\xBF记录号,时间,条码,名称,货号,规格,零售价,会员价,数量\r\n";
    ASSERT_EQ(range.body.substr(0, header.size()), header);
    // Everything after export's own first line must equal the page's body after its header, so
    // only the header line differs between them.
    const std::string rows = exported.substr(exported.find("\r\n") + 2);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2) << rows;
    EXPECT_EQ(range.body.substr(header.size()), rows);

    // A start after the end is refused with 400, and so is a missing end date.
    EXPECT_EQ(
        send("GET", "/admin/export?kind=goods&from=2026-03-02&to=2026-03-01", owner.cookie).status,
        400);
    EXPECT_EQ(send("GET", "/admin/export?kind=goods&from=2026-03-01", owner.cookie).status, 400);
}

TEST_F(AdminPagesTest, TheCatalogueDownloadsUnderChineseColumnNamesAndImportsBack) {
    const Browser owner = signIn("100001", "secret");
    // The filter on one barcode gives exactly the header with its BOM and one row. Uploading that
    // body back imports it, so the download is a file the import accepts.
    const HttpReply download = send("GET", "/admin/catalog/export?q=6901234567892", owner.cookie);
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.header("Content-Type"), "text/csv; charset=utf-8");
    EXPECT_EQ(download.body,
              "\xEF\xBB\xBF条码,名称,规格,零售价\r\n6901234567892,可口可乐,330ml,3.50\r\n");
    EXPECT_NE(uploadTo(data.certificatePath(), port, owner, owner.csrf, download.body)
                  .body.find("已导入 1 条商品"),
              std::string::npos);
}

// The last 30 days at a glance, drawn by the server as inline SVG: nothing to run, nothing
// fetched from elsewhere, the pages' content policy as it was.
TEST_F(AdminPagesTest, TheRecordsPageDrawsTheLast30DaysAsBars) {
    // Today shop 400004 gets two stock-in rows and one stocktake row, and no rows on any other
    // day.
    SqliteStore(data.databasePath()).addShop("400004", hashPassword("fourth"));
    addGoods("400004", "6900000000017", "可乐");
    addGoods("400004", "6900000000024", "雪碧");
    const TlsClientContext client(data.certificatePath());
    ASSERT_EQ(postOnce(client, port, "/push/msg/check_goods",
                       R"({"shopid":"400004","rows":[{"barcode":"6900000000017","amount":"3"}]})")
                  .body,
              R"({"success":true})");
    const Browser owner = signIn("400004", "fourth");
    const HttpReply page = send("GET", "/admin/records", owner.cookie);
    // The chart adds nothing to the content policy; the header must match this string exactly.
    EXPECT_EQ(page.header("Content-Security-Policy"),
              "default-src 'self'; frame-ancestors 'none'; form-action 'self'; base-uri 'none'");
    // The chart is the text from the first <svg up to, but not including, the first </svg>.
    const size_t start = page.body.find("<svg"), end = page.body.find("</svg>");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string chart = page.body.substr(start, end - start);
    for (const char* foreign : {"<script", "style=", "http", "<image", "<use"})
        EXPECT_EQ(chart.find(foreign), std::string::npos) << foreign;

    // Each bar is a link to that day's records holding a title, a hit rect, then an "in" rect and
    // a "count" rect. The groups capture the day, the title, and the y and height of the in and
    // count rects.
    const std::regex bar(
        R"re(<a href="/admin/records\?day=([0-9-]+)" data-day="[0-9-]+"><title>([^<]*)</title>)re"
        R"re(<rect class="hit"[^>]*/><rect class="in" x="[0-9]+" y="([0-9.]+)" width="4" )re"
        R"re(height="([0-9.]+)"/><rect class="count" x="[0-9]+" y="([0-9.]+)" width="4" )re"
        R"re(height="([0-9.]+)"/></a>)re");
    std::vector<std::vector<std::string>> days;
    for (std::sregex_iterator found(chart.begin(), chart.end(), bar), last; found != last; ++found)
        days.push_back(
            {(*found)[1], (*found)[2], (*found)[3], (*found)[4], (*found)[5], (*found)[6]});
    ASSERT_EQ(days.size(), 30u);
    const std::string today = localDateToday();
    // The first of the 30 bars is 29 days before today, so the bars run oldest first and end
    // today.
    EXPECT_EQ(days.front()[0], shiftedDate(today, -29));
    // The busiest bar reaches the top (14) from the baseline (94); a day without rows has none.
    EXPECT_EQ(days.back(), (std::vector<std::string>{today, today + "：入库 2 条，盘点 1 条", "14",
                                                     "80", "54", "40"}));
    // Yesterday had no rows, so both rects sit on the baseline at y 94 with height 0.
    EXPECT_EQ(days[28],
              (std::vector<std::string>{*shiftedDate(today, -1),
                                        *shiftedDate(today, -1) + "：入库 0 条，盘点 0 条", "94",
                                        "0", "94", "0"}));
}

// The protocol's login and the owner's sign-in count the same wrong passwords.
TEST_F(AdminPagesTest, TheSignInSharesTheProtocolsLoginThrottle) {
    // Five wrong passwords for shop 200002 go to the app's login, and their replies are ignored.
    // Its right password on the page is then refused with 401 and the too-many-failures text.
    const TlsClientContext client(data.certificatePath());
    for (int guess = 0; guess < 5; ++guess)
        postOnce(client, port, "/app/shop/login", R"({"shopid":"200002","password":"guess"})");
    const HttpReply reply = send("POST", "/admin/login", {}, "shopid=200002&password=other");
    EXPECT_EQ(reply.status, 401);
    EXPECT_NE(reply.body.find("登录失败次数过多"), std::string::npos);
}

// The page reads the files that spreadsheets save as the command line does, into either store,
// and says in Chinese what is wrong with a file it refuses.
class CatalogueUploadTest : public ::testing::TestWithParam<const char*> {};

// Every case runs against both stores, and the generator names each run after its store.
INSTANTIATE_TEST_SUITE_P(BackEnds, CatalogueUploadTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(CatalogueUploadTest, SpreadsheetFilesAreImportedAndAShrunkBarcodeIsNamed) {
    // A null database skips the case with kNoPostgres.
    const auto database = makeTestDatabase(GetParam());
    if (!database)
        GTEST_SKIP() << kNoPostgres;
    openStore(database->url())->addShop("100001", hashPassword("secret"));
    const DataDir data = freshData(); // for its certificate; the catalogue goes to the database
    const int port = freePort();
    const std::string ca = data.certificatePath();
    {
        // A separate service process uses the database at this URL. The inner block makes it stop
        // before its data directory is removed.
        ServiceProcess service(data, port, {"--database", database->url()});
        const Browser owner = signInTo(ca, port, "100001", "secret");
        ASSERT_FALSE(owner.csrf.empty());
        // The first file is not UTF-8; its text is given beside it. The second has a BOM and its
        // columns in another order. The third has a barcode a spreadsheet turned into scientific
        // notation. The fourth has bytes neither encoding reads, and the fifth a header missing
        // one column.
        const std::pair<std::string, std::string> cases[] = {
            {"\xCC\xF5\xC2\xEB,\xC3\xFB\xB3\xC6,\xB9\xE6\xB8\xF1,"
             "\xC1\xE3\xCA\xDB\xBC\xDB\r\n"                      // 条码,名称,规格,零售价
             "6900000000017,\xBF\xC9\xC0\xD6,\xC6\xBF,3.50\r\n", // 可乐,瓶
             "已导入 1 条商品"},
            {"\xEF\xBB\xBF"
             "名称,条码,规格,零售价\r\n雪碧,6900000000024,330ml,3\r\n",
             "已导入 1 条商品"},
            {"barcode,name,guige,price\r\n6900000000031,芬达,330ml,3\r\n6.90123E+12,芬达,"
             "330ml,3\r\n",
             "导入失败，没有导入任何商品：第 3 行：条码被电子表格改成了科学计数法"},
            {"6900000000048,\x80\x80,,3\r\n",
             "第 1 行：含有无法识别的字符（文件应为 UTF-8 或 GBK 编码）"},
            {"条码,名称,零售价\r\n", "第 1 行：表头应有条码、名称、规格、零售价四列"},
        };
        // Each reply only has to contain its message.
        for (const auto& [file, message] : cases)
            EXPECT_NE(uploadTo(ca, port, owner, owner.csrf, file).body.find(message),
                      std::string::npos)
                << message;
        const TlsClientContext client(ca);
        const auto lookup = [&](const std::string& barcode) {
            return postOnce(client, port, "/sh/code/search", R"({"barcode":")" + barcode + R"("})")
                .body;
        };
        // The non-UTF-8 row is stored with UTF-8 text, and the reordered columns are mapped by
        // name. 6900000000031 is absent because its file failed as a whole.
        EXPECT_EQ(lookup("6900000000017"),
                  R"({"success":true,"name":"可乐","guige":"瓶","price":"3.50"})");
        EXPECT_EQ(lookup("6900000000024"),
                  R"({"success":true,"name":"雪碧","guige":"330ml","price":"3"})");
        EXPECT_EQ(lookup("6900000000031"), R"({"success":false})");
    }
    std::filesystem::remove_all(data.path);
}

// A page that waits on the database holds up no other page. A lock the test holds keeps the
// stocktake page waiting; meanwhile the same owner's catalogue page is answered, before the
// lock is let go.
TEST(OwnerPagesApart, APageWaitingOnTheDatabaseHoldsUpNoOtherPage) {
    const auto database = makeTestDatabase("postgresql");
    if (!database)
        GTEST_SKIP() << kNoPostgres;
    openStore(database->url())->addShop("100001", hashPassword("secret"));
    const DataDir data = freshData();
    const int port = freePort();
    const std::string ca = data.certificatePath();
    {
        ServiceProcess service(data, port, {"--database", database->url()});
        const Browser owner = signInTo(ca, port, "100001", "secret");
        EXPECT_FALSE(owner.cookie.empty());
        PostgresConnection locker(database->url());
        // The transaction holds an exclusive lock on stocktake_facts until COMMIT, so any query of
        // the service that touches that table waits.
        locker.execute("BEGIN; LOCK TABLE stocktake_facts IN ACCESS EXCLUSIVE MODE");
        // The stocktake page is requested on its own thread, because that request is meant to
        // block.
        auto stocktake = std::async(std::launch::async, [&] {
            return sendTo(ca, port, "GET", "/admin/stocktake", owner.cookie).status;
        });
        PostgresConnection watcher(database->url());
        // Counts ungranted locks in this database; any such lock is taken to mean the stocktake
        // page's query is waiting.
        const auto waitingForTheLock = [&] {
            return watcher
                       .run("SELECT count(*) FROM pg_locks JOIN pg_database d "
                            "ON d.oid = pg_locks.database "
                            "WHERE NOT granted AND d.datname = current_database()")
                       .text(0, 0) != "0";
        };
        // Polls until a waiting lock shows up or the stocktake reply arrives early, which would
        // mean it never waited.
        while (!waitingForTheLock() &&
               stocktake.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
        }
        // This stays true only while the stocktake reply is still outstanding once the loop ends.
        const bool stocktakeWaiting =
            stocktake.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
        auto catalogue = std::async(std::launch::async, [&] {
            return sendTo(ca, port, "GET", "/admin/catalog?q=x", owner.cookie);
        });
        // Bounded only so that a service that does hold the catalogue page up fails the test
        // instead of waiting forever for the lock this test holds.
        const bool answeredMeanwhile =
            catalogue.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        // Committing before the checks releases the lock. Without it, stocktake.get() below would
        // block forever.
        locker.execute("COMMIT");
        EXPECT_TRUE(stocktakeWaiting) << "the stocktake page did not wait for the lock";
        EXPECT_TRUE(answeredMeanwhile) << "the catalogue page waited for the stocktake page";
        EXPECT_EQ(catalogue.get().status, 200)
            << "no catalogue page while the stocktake page waited";
        // get() waits for the stocktake reply, which can come only now that the lock is gone.
        EXPECT_EQ(stocktake.get(), 200) << "the stocktake page once the lock was let go";
    }
    std::filesystem::remove_all(data.path);
}

} // namespace
