/*
 * Tests parseCommandLine on argument lists with the program name prepended and a settings path
 * that does not exist. They check the default service address, the clean exits of help and
 * version, exit code 2 for refused options, and the reading of a certificate file.
 */
#include "command_line.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

// With no settings file: none is at the one place looked at.
std::variant<AppOptions, ExitNow> parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("pelmora-tool"));
    return parseCommandLine(arguments, {QStringLiteral("/nonexistent/pelmora-tool.ini")});
}

int exitCode(const std::variant<AppOptions, ExitNow>& parsed) {
    // -1 marks a parse that produced options rather than an exit, so no expected exit code can
    // match it by accident.
    return std::holds_alternative<ExitNow>(parsed) ? std::get<ExitNow>(parsed).code : -1;
}

TEST(CommandLine, DefaultsToTheBuildsServiceAddress) {
    const auto parsed = parse({});
    ASSERT_TRUE(std::holds_alternative<AppOptions>(parsed));
    EXPECT_EQ(std::get<AppOptions>(parsed).serviceUrl, QStringLiteral(SHOP_SERVICE_URL));
}

TEST(CommandLine, HelpAndVersionExitCleanly) {
    EXPECT_EQ(exitCode(parse({"--help"})), 0);
    EXPECT_EQ(exitCode(parse({"--version"})), 0);
}

TEST(CommandLine, RefusesBadOptionsBeforeAnyWindow) {
    EXPECT_EQ(exitCode(parse({"--no-such-option"})), 2);
    EXPECT_EQ(exitCode(parse({"--service-url", "http://shop.example"})),
              2); // the password would travel in clear
    // Also refused with 2: an address without a scheme, a certificate file that cannot be read,
    // and a stray positional argument.
    EXPECT_EQ(exitCode(parse({"--service-url", "shop.example"})), 2);
    EXPECT_EQ(exitCode(parse({"--ca-certs", "/nonexistent/cert.pem"})), 2);
    EXPECT_EQ(exitCode(parse({"stray"})), 2);
}

TEST(CommandLine, ReadsTheExtraCertificates) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    file.flush();
    const auto parsed =
        parse({"--service-url", "https://shop.example:8443", "--ca-certs", file.fileName()});
    ASSERT_TRUE(std::holds_alternative<AppOptions>(parsed));
    EXPECT_EQ(std::get<AppOptions>(parsed).serviceUrl, QStringLiteral("https://shop.example:8443"));
    EXPECT_TRUE(
        std::get<AppOptions>(parsed).extraCertificates.startsWith("-----BEGIN CERTIFICATE"));
}

} // namespace
