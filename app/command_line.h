#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <variant>

// The tool's settings, both from the command line.
struct AppOptions {
    QString serviceUrl;           // the shop service's base address (https only)
    QByteArray extraCertificates; // PEM certificates trusted besides the system store
    bool mute = false;            // no sounds
};

struct ExitNow {
    int code = 0;
};

// Reads the command line; --help, --version and bad options end the program before any
// window shows (the message already written to stdout or stderr).
std::variant<AppOptions, ExitNow> parseCommandLine(const QStringList& arguments);
