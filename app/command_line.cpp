/*
 * Turns the program's arguments into AppOptions, or into an ExitNow that carries an exit code.
 * parseCommandLine declares the options with QCommandLineParser and answers --help and --version
 * at once. It then reads the settings file through settingsFrom and merges it with the options: a
 * --service-url given on the command line wins over the file's address, and --ca-certs replaces
 * the file's certificates. Every refusal goes through fail, which writes the message to stderr and
 * returns exit code 2.
 */
#include "command_line.h"

#include "settings_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

// Exit code 2 marks a usage or settings error, while --help and --version leave with 0; the
// message goes to stderr with the program name in front.
ExitNow fail(const QString& message) {
    std::fprintf(stderr, "pelmora-tool: %s\n", qPrintable(message));
    return {2, {}};
}

// The settings file's values, or the message that says why it does not read. No file is no
// settings.
std::variant<TillSettings, QString> settingsFrom(const QString& given, QStringList places) {
    // An explicit --settings path skips the search and goes straight to readSettingsFile, whose
    // answer, values or error message, is returned as it is.
    if (!given.isEmpty())
        return readSettingsFile(given);
    // An empty list from the caller means the default places worked out from the executable's
    // directory.
    if (places.isEmpty())
        places = settingsPlaces(QCoreApplication::applicationDirPath());
    // The first place that exists wins; the places after it are not looked at, even when that
    // first file fails to read.
    for (const QString& place : places) {
        if (QFile::exists(place))
            return readSettingsFile(place);
    }
    return TillSettings{};
}

} // namespace

std::variant<AppOptions, ExitNow> parseCommandLine(const QStringList& arguments,
                                                   const QStringList& settingsPlaces) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Goods entry and stocktake beside the cashier program."));
    const QCommandLineOption serviceUrl(QStringLiteral("service-url"),
                                        QStringLiteral("Base address of the shop service."),
                                        QStringLiteral("URL"), QStringLiteral(SHOP_SERVICE_URL));
    const QCommandLineOption caCerts(
        QStringLiteral("ca-certs"),
        QStringLiteral("PEM certificates to trust in addition to the system's."),
        QStringLiteral("FILE"));
    const QCommandLineOption mute(QStringLiteral("mute"), QStringLiteral("Play no sounds."));
    const QCommandLineOption settingsFile(
        QStringLiteral("settings"),
        QStringLiteral("The settings file (service address and CA) to read, instead of "
                       "pelmora-tool.ini beside the program and the other places."),
        QStringLiteral("FILE"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(serviceUrl);
    parser.addOption(caCerts);
    parser.addOption(mute);
    parser.addOption(settingsFile);

    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return ExitNow{0, {}};
    }
    if (parser.isSet(version)) {
        std::printf("pelmora-tool %s\n", PELMORA_VERSION);
        return ExitNow{0, {}};
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    // parser.value gives an empty string when --settings is absent, and that empty string selects
    // the search over the places.
    const auto settings = settingsFrom(parser.value(settingsFile), settingsPlaces);
    if (const auto* error = std::get_if<QString>(&settings)) {
        // The settings message also travels in ExitNow.settingsError so the caller can show it;
        // the exit code stays 2.
        ExitNow exit = fail(*error);
        exit.settingsError = *error;
        return exit;
    }
    const TillSettings& fromFile = std::get<TillSettings>(settings);

    AppOptions options;
    // The command-line value is taken when --service-url is given or the file names no address; in
    // the second case parser.value yields the built-in default SHOP_SERVICE_URL. Example: with no
    // flag and an address in the file, the file's address is used; with the flag, the flag's
    // address is used.
    options.serviceUrl = parser.isSet(serviceUrl) || fromFile.serviceUrl.isEmpty()
                             ? parser.value(serviceUrl)
                             : fromFile.serviceUrl;
    options.extraCertificates = fromFile.caCertificates;
    options.mute = parser.isSet(mute);
    // The https check runs on the merged address, so an address from the settings file is checked
    // too.
    if (!isHttpsAddress(options.serviceUrl))
        return fail(QStringLiteral("--service-url must be an absolute https:// address, not '%1'")
                        .arg(options.serviceUrl));
    // --ca-certs replaces the file's certificates rather than adding to them, and the file only
    // has to contain one PEM certificate header; nothing else is parsed here.
    if (parser.isSet(caCerts)) {
        QFile file(parser.value(caCerts));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read --ca-certs file '%1': %2")
                            .arg(file.fileName(), file.errorString()));
        options.extraCertificates = file.readAll();
        if (!options.extraCertificates.contains("-----BEGIN CERTIFICATE-----"))
            return fail(QStringLiteral("--ca-certs file '%1' holds no PEM certificate")
                            .arg(file.fileName()));
    }
    return options;
}
