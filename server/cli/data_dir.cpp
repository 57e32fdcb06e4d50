/*
 * Locates the data folder, creates it owner-only, and keeps its CA and server certificate files.
 * ensureCertificate renews only when a file is missing or a requested name is absent;
 * renewCertificate reuses the stored CA, making one only if either of its files is empty or
 * missing, and writes each file through replaceFile.
 */
#include "data_dir.h"

#include "certificate_authority.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

std::string readWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A missing or unreadable file yields an empty string, which callers here treat as absent.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

namespace {

// Written beside the target and renamed over it, so that a serve starting meanwhile reads
// the old file or the new one, never half of one; a private file is created owner-only
// before anything is written into it.
void replaceFile(const std::string& path, const std::string& text, bool isPrivate) {
    const std::string temporary = path + ".new";
    {
        // 077 creates the private file as 0600, 022 as 0644; the previous mask is restored as soon
        // as the file exists.
        const mode_t previous = ::umask(isPrivate ? 077 : 022);
        std::ofstream file(temporary, std::ios::trunc | std::ios::binary);
        ::umask(previous);
        file << text;
        file.flush();
        // A failed write or flush throws before the rename, so the target keeps its old contents.
        if (!file)
            throw std::runtime_error("cannot write " + temporary);
    }
    std::filesystem::rename(temporary, path);
}

} // namespace

std::string DataDir::defaultPath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/pelmora-shop-service";
    const char* home = std::getenv("HOME");
    // Without HOME the folder is made under the current directory.
    return std::string(home && *home ? home : ".") + "/.local/share/pelmora-shop-service";
}

void DataDir::create() const {
    // A folder that is there keeps its mode: the package makes its own 0750.
    if (std::filesystem::create_directories(path))
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
}

void DataDir::ensureCertificate(const std::vector<std::string>& names) const {
    if (std::filesystem::exists(certificatePath()) && std::filesystem::exists(keyPath())) {
        const std::string certificate = readWholeFile(certificatePath());
        bool namesAll = true;
        // An empty list leaves namesAll true, so existing files are kept.
        for (const std::string& name : names)
            namesAll = namesAll && certificateNames(certificate, name);
        if (namesAll)
            return;
    }
    renewCertificate(names);
}

void DataDir::renewCertificate(const std::vector<std::string>& names) const {
    CertificatePair authority{authorityPem(), readWholeFile(authorityKeyPath())};
    if (authority.certificatePem.empty() || authority.keyPem.empty()) {
        authority =
            makeShopAuthority("Pelmora shop service CA (" + localServerNames().back() + ")");
        replaceFile(authorityKeyPath(), authority.keyPem, true);
        replaceFile(authorityPath(), authority.certificatePem, false);
    }
    std::vector<std::string> hosts = localServerNames();
    for (const std::string& name : names) {
        // A name already among the local ones is not added twice.
        if (std::find(hosts.begin(), hosts.end(), name) == hosts.end())
            hosts.push_back(name);
    }
    const CertificatePair server = issueServerCertificate(authority, hosts);
    replaceFile(keyPath(), server.keyPem, true);
    // The certificate file holds the server certificate followed by the CA certificate.
    replaceFile(certificatePath(), server.certificatePem + authority.certificatePem, false);
}

std::string DataDir::authorityPem() const {
    return std::filesystem::exists(authorityPath()) ? readWholeFile(authorityPath())
                                                    : std::string();
}
