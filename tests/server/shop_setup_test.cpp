// A shop's set-up, with the real executable: its own CA and the server certificate under it,
// the tills' settings file, and backups while serve runs.
#include "certificate_authority.h"
#include "service_process.h"
#include "statement.h"
#include "temporary_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

namespace {

struct CommandRun {
    int status = -1;
    std::string output; // standard output, and standard error unless it goes to a file
};

CommandRun runShell(const std::string& command, const std::string& errorFile = {}) {
    FILE* pipe =
        ::popen((command + (errorFile.empty() ? " 2>&1" : " 2>" + errorFile)).c_str(), "r");
    if (!pipe)
        return {};
    std::string output;
    char buffer[512];
    while (const size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

CommandRun service(const DataDir& data, const std::string& arguments,
                   const std::string& errorFile = {}) {
    return runShell(SHOP_SERVICE_EXECUTABLE " " + arguments + " --data " + data.path, errorFile);
}

// serve for two seconds; what it said.
std::string serveBriefly(const DataDir& data, const std::string& arguments = {}) {
    return runShell("timeout 2 " SHOP_SERVICE_EXECUTABLE " serve --data " + data.path +
                    " --listen 127.0.0.1:" + std::to_string(freePort()) + " " + arguments)
        .output;
}

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// openssl's own client, verifying the service's certificate for the host name against the CA.
bool opensslAccepts(const DataDir& data, const std::string& address, int port,
                    const std::string& host) {
    const CommandRun run =
        runShell("openssl s_client -connect " + address + ":" + std::to_string(port) + " -CAfile " +
                 data.authorityPath() + " -verify_hostname " + host +
                 " -verify_return_error -brief < /dev/null");
    return run.status == 0 && run.output.find("Verification: OK") != std::string::npos;
}

class ShopSetupTest : public ::testing::Test {
protected:
    const DataDir data = freshData();
    void TearDown() override { std::filesystem::remove_all(data.path); }
};

TEST_F(ShopSetupTest, ServeMakesTheShopsCaAndACertificateUnderItForEveryName) {
    std::filesystem::remove(data.certificatePath());
    std::filesystem::remove(data.authorityPath());
    const std::string said = serveBriefly(data, "--name shop-box.example --name 192.168.1.20");

    const std::string authority = readWholeFile(data.authorityPath());
    const std::string certificate = readWholeFile(data.certificatePath());
    EXPECT_NE(said.find("SHA-256 fingerprint " + sha256Fingerprint(authority)), std::string::npos)
        << said;
    EXPECT_TRUE(isIssuedBy(certificate, authority));
    EXPECT_EQ(modeOf(data.authorityKeyPath()), 0600u);
    EXPECT_EQ(modeOf(data.keyPath()), 0600u);
    for (const std::string& host :
         {std::string("localhost"), std::string("127.0.0.1"), std::string("::1"), hostName(),
          std::string("shop-box.example"), std::string("192.168.1.20")})
        EXPECT_TRUE(certificateNames(certificate, host)) << host;
    EXPECT_FALSE(certificateNames(certificate, "other.example"));
    EXPECT_FALSE(certificateNames(certificate, "192.168.1.21"));
}

// The tills trust the CA, so a renewed certificate with another name needs nothing new on
// their side; serve listens on IPv4 and IPv6 at once.
TEST_F(ShopSetupTest, RenewCertificateKeepsTheCaAndAddsTheName) {
    const std::string authority = readWholeFile(data.authorityPath());
    const int port = freePort();
    const std::vector<std::string> both = {"--listen", "127.0.0.1:" + std::to_string(port) +
                                                           " [::1]:" + std::to_string(port)};
    {
        ServiceProcess serving(data, port, both);
        EXPECT_TRUE(opensslAccepts(data, "127.0.0.1", port, "localhost"));
        EXPECT_FALSE(opensslAccepts(data, "127.0.0.1", port, "shop-box.example"));
    }
    const CommandRun renewed = service(data, "renew-certificate --name shop-box.example");
    EXPECT_EQ(renewed.status, 0) << renewed.output;
    EXPECT_EQ(readWholeFile(data.authorityPath()), authority);

    ServiceProcess serving(data, port, both);
    for (const std::string address : {"127.0.0.1", "[::1]"}) {
        EXPECT_TRUE(opensslAccepts(data, address, port, "shop-box.example")) << address;
        EXPECT_FALSE(opensslAccepts(data, address, port, "other.example")) << address;
    }
}

// What a browser gets for a GET of the path.
HttpReply get(const DataDir& data, int port, const std::string& path) {
    const TlsClientContext client(data.certificatePath());
    TlsConnection connection(client, port);
    connection.send("GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    return connection.readReply().value_or(HttpReply{});
}

TEST_F(ShopSetupTest, TheSignInPageOffersTheCaWithItsFingerprint) {
    const std::string authority = readWholeFile(data.authorityPath());
    const int port = freePort();
    ServiceProcess serving(data, port);
    const HttpReply download = get(data, port, "/admin/ca.pem");
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.header("Content-Type"), "application/x-x509-ca-cert");
    EXPECT_EQ(download.body, authority);
    const HttpReply signIn = get(data, port, "/admin/login");
    EXPECT_NE(signIn.body.find("href=\"/admin/ca.pem\""), std::string::npos) << signIn.body;
    EXPECT_NE(signIn.body.find(sha256Fingerprint(authority)), std::string::npos) << signIn.body;
}

TEST_F(ShopSetupTest, AFolderWithTheOldSelfSignedPairKeepsIt) {
    std::filesystem::remove(data.authorityPath());
    std::filesystem::remove(data.authorityKeyPath());
    const CertificatePair old = makeSelfSignedCertificate({"localhost", "127.0.0.1"}, -1, 825);
    std::ofstream(data.certificatePath()) << old.certificatePem;
    std::ofstream(data.keyPath()) << old.keyPem;

    const int port = freePort();
    ServiceProcess serving(data, port);
    EXPECT_EQ(postOnce(TlsClientContext(data.certificatePath()), port, "/sh/code/search",
                       R"({"barcode":"6901234567892"})")
                  .status,
              200);
    EXPECT_EQ(readWholeFile(data.certificatePath()), old.certificatePem);
    EXPECT_FALSE(std::filesystem::exists(data.authorityPath()));
}

// The renew-certificate command a warning tells the owner to run, without the program's name.
std::string renewalAdvised(const std::string& said) {
    const std::string program = "pelmora-shop-service ";
    const size_t at = said.find(program + "renew-certificate");
    if (at == std::string::npos)
        return {};
    const size_t start = at + program.size();
    return said.substr(start, said.find(" (then restart serve)", start) - start);
}

TEST_F(ShopSetupTest, ServeWarnsOfACertificateInItsLast30Days) {
    const CertificatePair authority{readWholeFile(data.authorityPath()),
                                    readWholeFile(data.authorityKeyPath())};
    std::string renewal;
    for (const auto& [days, warns] :
         {std::pair{10, true}, std::pair{29, true}, std::pair{45, false}}) {
        const CertificatePair server = makeCertificate(
            {"localhost", {"localhost", "127.0.0.1", "192.168.1.20"}, false, -1, days}, &authority);
        std::ofstream(data.certificatePath()) << server.certificatePem << authority.certificatePem;
        std::ofstream(data.keyPath()) << server.keyPem;
        const std::string said = serveBriefly(data);
        EXPECT_EQ(said.find("expires in ") != std::string::npos, warns) << days << ": " << said;
        const std::string advised = renewalAdvised(said);
        EXPECT_EQ(advised, warns ? "renew-certificate --name 192.168.1.20 --data " + data.path : "")
            << said;
        if (!advised.empty())
            renewal = advised;
    }
    // The advised renewal keeps the owner's name, so the tills go on reaching the box.
    ASSERT_EQ(runShell(SHOP_SERVICE_EXECUTABLE " " + renewal).status, 0);
    const std::string renewed = readWholeFile(data.certificatePath());
    EXPECT_GT(daysLeft(renewed), 800);
    EXPECT_TRUE(certificateNames(renewed, "192.168.1.20"));
}

TEST_F(ShopSetupTest, TillFileHoldsTheAddressAndTheCa) {
    const CommandRun renewed = service(data, "renew-certificate --name shop-box.example");
    ASSERT_EQ(renewed.status, 0) << renewed.output;
    const std::string errors = data.path + "/till-file.err";
    const CommandRun named = service(data, "till-file --url https://shop-box.example:8443", errors);
    EXPECT_EQ(named.status, 0);
    EXPECT_NE(named.output.find("[service]\nurl=https://shop-box.example:8443\n"),
              std::string::npos)
        << named.output;
    EXPECT_NE(named.output.find("[ca-certificate]\n" + readWholeFile(data.authorityPath())),
              std::string::npos);
    EXPECT_EQ(readWholeFile(errors), "");

    const CommandRun unnamed = service(data, "till-file --url https://10.0.0.9:8443", errors);
    EXPECT_EQ(unnamed.status, 0);
    // The warning's command, run as it stands, keeps the name the certificate had.
    const std::string fix = renewalAdvised(readWholeFile(errors));
    EXPECT_EQ(fix, "renew-certificate --name shop-box.example --name 10.0.0.9 --data " + data.path);
    ASSERT_EQ(runShell(SHOP_SERVICE_EXECUTABLE " " + fix).status, 0);
    for (const char* host : {"shop-box.example", "10.0.0.9"})
        EXPECT_TRUE(certificateNames(readWholeFile(data.certificatePath()), host)) << host;
    for (const char* bad : {"http://shop-box:8443", "shop-box:8443", "https://", "https:///x:1"})
        EXPECT_EQ(service(data, std::string("till-file --url ") + bad).status, 2) << bad;
}

// The journal's barcodes in a SQLite file, after its integrity check.
std::set<std::string> barcodesIn(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::set<std::string> barcodes;
    {
        Statement check(db, "PRAGMA integrity_check");
        EXPECT_TRUE(check.step());
        EXPECT_EQ(check.text(0), "ok");
        Statement rows(db, "SELECT barcode FROM journal");
        while (rows.step())
            barcodes.insert(rows.text(0));
    }
    sqlite3_close(db);
    return barcodes;
}

TEST_F(ShopSetupTest, BackupWhileClientsWriteAndRestoreItAfterServeStops) {
    const int port = freePort();
    auto serving = std::make_unique<ServiceProcess>(data, port);
    const TlsClientContext client(data.certificatePath());
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::atomic<int> failures = 0;
    std::atomic<bool> stop = false;
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; !stop; ++i) {
                const std::string barcode = std::to_string(c) + "-" + std::to_string(i);
                const HttpReply reply = postOnce(
                    client, port, "/app/goods/add",
                    R"({"shopid":"100001","barcode":")" + barcode +
                        R"(","name":"n","goods_no":"","price":"1","price2":"1","amount":"1","guige":""})");
                if (reply.body != R"({"success":true})") {
                    ++failures;
                    continue;
                }
                std::lock_guard lock(mutex);
                acknowledged.insert(barcode);
            }
        });
    }
    const auto acknowledgedSoFar = [&] {
        std::lock_guard lock(mutex);
        return acknowledged;
    };
    while (acknowledgedSoFar().size() < 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::set<std::string> beforeTheBackup = acknowledgedSoFar();
    const std::string copy = data.path + "/copy.db";
    const CommandRun backup = service(data, "backup --to " + copy);
    while (acknowledgedSoFar().size() < beforeTheBackup.size() + 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    for (auto& thread : clients)
        thread.join();

    EXPECT_EQ(backup.status, 0) << backup.output;
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(modeOf(copy), 0600u);
    const std::set<std::string> copied = barcodesIn(copy);
    for (const std::string& barcode : beforeTheBackup)
        EXPECT_TRUE(copied.count(barcode)) << barcode;

    const CommandRun refused = service(data, "restore --from " + copy);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("serve is running"), std::string::npos) << refused.output;
    serving.reset();
    EXPECT_GT(barcodesIn(data.databasePath()).size(), copied.size());
    const CommandRun restored = service(data, "restore --from " + copy);
    EXPECT_EQ(restored.status, 0) << restored.output;
    EXPECT_EQ(barcodesIn(data.databasePath()), copied);
}

TEST(Backup, OnPostgresqlItShowsThePgDumpCommand) {
    const DataDir data{makeTemporaryDirectory()};
    const CommandRun run =
        runShell(SHOP_SERVICE_EXECUTABLE " backup --to /tmp/shop.dump --data " + data.path +
                 " --database postgresql://owner:secret@db.example/pelmora");
    std::filesystem::remove_all(data.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("pg_dump --format=custom --file='/tmp/shop.dump' "
                              "'postgresql://owner@db.example/pelmora'"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("secret"), std::string::npos);
}

} // namespace
