#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <variant>

// The till file: the shop service's address and the shop's CA certificate, as the service's
// `till-file` command writes them. The tool only reads it.
//
//   [service]
//   url=https://shop-box:8443
//   [ca-certificate]
//   -----BEGIN CERTIFICATE-----
//   ...
//   -----END CERTIFICATE-----
struct TillSettings {
    QString serviceUrl;        // empty when the file names none
    QByteArray caCertificates; // PEM, empty when the file holds none
};

// True for an absolute https:// address with a host: the password travels in the login
// request, never over plain HTTP.
bool isHttpsAddress(const QString& url);

// Where the tool looks for its settings file, in order; the first that exists is used:
// beside the executable, /etc (Linux), the user's config folder.
QStringList settingsPlaces(const QString& executableDir);

// Reads a till file. The error is a message for the clerk that names the file, and the line
// when one line is at fault.
std::variant<TillSettings, QString> readSettingsFile(const QString& path);
