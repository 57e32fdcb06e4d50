#include "data_dir.h"

#include "certificate.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

std::string DataDir::defaultPath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/pelmora-shop-service";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/pelmora-shop-service";
}

void DataDir::create() const {
    std::filesystem::create_directories(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

void DataDir::ensureCertificate() const {
    if (std::filesystem::exists(certificatePath()) && std::filesystem::exists(keyPath()))
        return;
    const CertificatePair pair = makeSelfSignedCertificate({"localhost", "127.0.0.1"}, -1, 825);
    {
        // Created with owner-only permissions before the key is written into it.
        const mode_t previous = ::umask(077);
        std::ofstream key(keyPath(), std::ios::trunc);
        ::umask(previous);
        key << pair.keyPem;
        if (!key)
            throw std::runtime_error("cannot write " + keyPath());
    }
    std::ofstream certificate(certificatePath(), std::ios::trunc);
    certificate << pair.certificatePem;
    if (!certificate)
        throw std::runtime_error("cannot write " + certificatePath());
}
