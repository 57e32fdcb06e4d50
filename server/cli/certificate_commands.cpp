/*
 * Builds the renew-certificate and till-file commands and, for serve, a daily expiry warning.
 * hostOf checks and extracts the URL's host; renewCommand rebuilds the renew command line from the
 * names the current certificate holds; warnOfExpiry reads the certificate and logs once 30 or
 * fewer days remain. watchCertificate runs that check once at once, then every 24 hours on a
 * detached thread.
 */
#include "certificate_commands.h"

#include "certificate_authority.h"
#include "event_log.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

namespace {

constexpr int kWarningDays = 30;

// The host of an https:// address, without brackets around an IPv6 one.
std::string hostOf(const std::string& url) {
    const std::string scheme = "https://";
    if (url.rfind(scheme, 0) != 0)
        throw UsageError("--url must be an https:// address, not " + url);
    const size_t end = url.find('/', scheme.size());
    const std::string authority =
        url.substr(scheme.size(), end == std::string::npos ? end : end - scheme.size());
    // Drops the port: "shop:8443" gives "shop", and with no colon rfind gives npos and the whole
    // authority is kept.
    std::string host = authority.substr(0, authority.rfind(':'));
    // For "[::1]:8443" the colon search above lands inside the brackets, so the host is taken from
    // between the brackets instead.
    if (!authority.empty() && authority.front() == '[')
        host = authority.substr(1, authority.find(']') - 1);
    // An '@' means user info before the host, which is refused along with spaces.
    if (host.empty() || host.find_first_of("@ ") != std::string::npos)
        throw UsageError("--url has no host: " + url);
    return host;
}

// The renew-certificate command that keeps every name the certificate holds beyond the local
// ones, adds the host, and works on this data folder: what the warnings tell the owner to run.
std::string renewCommand(const DataDir& data, const std::string& certificatePem,
                         const std::string& addedHost = {}) {
    const std::vector<std::string> local = localServerNames();
    std::vector<std::string> names = namedHosts(certificatePem);
    if (!addedHost.empty())
        names.push_back(addedHost);
    std::string command = "pelmora-shop-service renew-certificate";
    for (const std::string& name : names) {
        // Local names are left out because renewCertificate adds localServerNames itself.
        if (std::find(local.begin(), local.end(), name) == local.end())
            command += " --name " + name;
    }
    return command + " --data " + data.path;
}

void warnOfExpiry(const DataDir& data, const std::string& certificatePath) {
    const std::string certificate = readWholeFile(certificatePath);
    const int days = daysLeft(certificate);
    // The test also catches expired certificates, whose days are negative.
    if (days <= kWarningDays)
        logEvent("warning: the certificate " + certificatePath +
                 (days < 0 ? " has expired" : " expires in " + std::to_string(days) + " days") +
                 (certificatePath == data.certificatePath()
                      ? "; renew it, as the user serve runs as, with: " +
                            renewCommand(data, certificate) + " (then restart serve)"
                      : "; replace it with a new one from its issuer (then restart serve)"));
}

} // namespace

int renewCertificateCommand(const DataDir& data, const Arguments& arguments) {
    const std::vector<std::string> names = arguments.all("--name");
    data.renewCertificate(names);
    std::cerr << "pelmora-shop-service: new certificate " << data.certificatePath() << " for";
    for (const std::string& host : localServerNames())
        std::cerr << " " << host;
    for (const std::string& name : names)
        std::cerr << " " << name;
    std::cerr
        << ", under the CA " << data.authorityPath()
        << " (a serve already running uses it once restarted; the tills keep their settings)\n";
    return 0;
}

std::string tillFileText(const DataDir& data, const std::string& url) {
    // Called only so that a bad URL throws UsageError before anything is read.
    hostOf(url);
    const std::string authority = data.authorityPem();
    if (authority.empty())
        throw std::runtime_error("no CA in " + data.path +
                                 ": start serve once, or run renew-certificate");
    return "; 店铺电脑收银系统-辅助工具的设置: 本店服务的地址和本店的证书 (CA)\n"
           "; pelmora-tool settings, made by: pelmora-shop-service till-file\n"
           "[service]\n"
           "url=" +
           url + "\n\n[ca-certificate]\n" + authority;
}

int tillFileCommand(const DataDir& data, const Arguments& arguments) {
    const std::string url = arguments.option("--url");
    const std::string text = tillFileText(data, url);
    const std::string certificate = readWholeFile(data.certificatePath());
    // A mismatch only warns on stderr; the till file is still written to stdout.
    if (const std::string host = hostOf(url); !certificateNames(certificate, host))
        std::cerr << "pelmora-shop-service: warning: the certificate does not name " << host
                  << ", so the tills will refuse it; add the name, as the user serve runs as, "
                     "with: "
                  << renewCommand(data, certificate, host) << " (then restart serve)\n";
    std::cout << text;
    return 0;
}

void watchCertificate(const DataDir& data, const std::string& certificatePath) {
    if (const std::string authority = data.authorityPem(); !authority.empty())
        logEvent("CA " + data.authorityPath() + ", SHA-256 fingerprint " +
                 sha256Fingerprint(authority));
    warnOfExpiry(data, certificatePath);
    std::thread([data, certificatePath] {
        while (true) {
            // Sleeps first, since warnOfExpiry has just run above.
            std::this_thread::sleep_for(std::chrono::hours(24));
            try {
                warnOfExpiry(data, certificatePath);
            } catch (const std::exception& error) { // replaced by a broken file meanwhile
                logEvent(std::string("cannot read the certificate: ") + error.what());
            }
        }
    }).detach(); // it only ever logs, until the process ends
}
