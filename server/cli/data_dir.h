#pragma once

#include <string>
#include <vector>

// Where the service keeps its database, its certificate authority, certificate and key.
struct DataDir {
    std::string path;

    // $XDG_DATA_HOME/pelmora-shop-service, or ~/.local/share/pelmora-shop-service.
    static std::string defaultPath();

    std::string databasePath() const { return path + "/shop.db"; }
    // The server certificate followed by the CA's, as the service sends them.
    std::string certificatePath() const { return path + "/cert.pem"; }
    std::string keyPath() const { return path + "/key.pem"; }
    std::string authorityPath() const { return path + "/ca.pem"; }
    std::string authorityKeyPath() const { return path + "/ca-key.pem"; }

    // Creates the folder (mode 0700) when it is missing; one that is there keeps its mode.
    void create() const;
    // Keeps the certificate and key that are there, unless they lack one of the names; else
    // issues a new certificate (see renewCertificate).
    void ensureCertificate(const std::vector<std::string>& names = {}) const;
    // Issues a new server certificate for the local names and the given ones under the
    // folder's CA, which is made first when there is none. Keys are readable by their owner
    // only.
    void renewCertificate(const std::vector<std::string>& names) const;
    // The CA's certificate, empty when the folder has none (a folder from before the CA).
    std::string authorityPem() const;
};

// The whole file; empty when it cannot be read.
std::string readWholeFile(const std::string& path);
