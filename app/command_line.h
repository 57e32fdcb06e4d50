#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <variant>

// The tool's settings: from the command line, else from the settings file.
struct AppOptions {
    QString serviceUrl;           // the shop service's base address (https only)
    QByteArray extraCertificates; // PEM certificates trusted besides the system store
    bool mute = false;            // no sounds
};

struct ExitNow {
    int code = 0;
    QString settingsError; // a settings file that does not read: shown before the program ends
};

// Reads the command line, and the settings file: --settings FILE, else the first of the
// places that exists (settingsPlaces() beside this executable when none are given). --help,
// --version, bad options and a bad settings file end the program before any window shows
// (the message already written to stdout or stderr).
std::variant<AppOptions, ExitNow> parseCommandLine(const QStringList& arguments,
                                                   const QStringList& settingsPlaces = {});
