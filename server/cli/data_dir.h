#pragma once

#include <string>

// Where the service keeps its database, certificate and key.
struct DataDir {
    std::string path;

    // $XDG_DATA_HOME/pelmora-shop-service, or ~/.local/share/pelmora-shop-service.
    static std::string defaultPath();

    std::string databasePath() const { return path + "/shop.db"; }
    std::string certificatePath() const { return path + "/cert.pem"; }
    std::string keyPath() const { return path + "/key.pem"; }

    // Creates the folder (mode 0700) when it is missing.
    void create() const;
    // Makes a self-signed certificate for localhost and 127.0.0.1 unless one is there;
    // the key file is readable by its owner only.
    void ensureCertificate() const;
};
