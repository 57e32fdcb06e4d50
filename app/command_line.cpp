#include "command_line.h"

#include <QCommandLineParser>
#include <QFile>
#include <QUrl>

#include <cstdio>

namespace {

ExitNow fail(const QString& message) {
    std::fprintf(stderr, "pelmora-tool: %s\n", qPrintable(message));
    return {2};
}

} // namespace

std::variant<AppOptions, ExitNow> parseCommandLine(const QStringList& arguments) {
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
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(serviceUrl);
    parser.addOption(caCerts);
    parser.addOption(mute);

    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return ExitNow{0};
    }
    if (parser.isSet(version)) {
        std::printf("pelmora-tool %s\n", PELMORA_VERSION);
        return ExitNow{0};
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    AppOptions options;
    options.serviceUrl = parser.value(serviceUrl);
    options.mute = parser.isSet(mute);
    const QUrl url(options.serviceUrl, QUrl::StrictMode);
    // The password travels in the login request: never over plain HTTP.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return fail(QStringLiteral("--service-url must be an absolute https:// address, not '%1'")
                        .arg(options.serviceUrl));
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
