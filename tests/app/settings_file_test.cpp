// The till file: what it says, where it is looked for, and the start-up error for a bad one.
#include "command_line.h"
#include "settings_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A certificate block in PEM shape; the certificates read back are compared with these exact
// bytes, final newline included.
const QByteArray kCertificate = "-----BEGIN CERTIFICATE-----\n"
                                "MIIBdzCCAR2gAwIBAgIQ\n"
                                "aGVsbG8=\n"
                                "-----END CERTIFICATE-----\n";

class SettingsFileTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, removed along with the fixture.
    QTemporaryDir folder;

    // Writes text under the folder, making any subfolders in name first, and returns the full path
    // so expected messages can include it.
    QString write(const QString& name, const QByteArray& text) {
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    // A valid till file: a comment line, a [service] section with url, a blank line, then the
    // certificate under [ca-certificate].
    static QByteArray tillFile(const QByteArray& url) {
        return "; made by till-file\n[service]\nurl=" + url + "\n\n[ca-certificate]\n" +
               kCertificate;
    }
};

TEST_F(SettingsFileTest, ReadsTheAddressAndTheCertificate) {
    // As Notepad saves it: a byte order mark and CRLF line ends.
    QByteArray text = "\xEF\xBB\xBF" + tillFile("https://shop-box:8443");
    // Every LF becomes CRLF, those inside the certificate too, yet the certificate must still read
    // back equal to kCertificate with LF ends.
    text.replace("\n", "\r\n");
    // readSettingsFile returns a variant: TillSettings on success, otherwise a QString message,
    // which the ASSERT prints when parsing fails.
    const auto read = readSettingsFile(write("pelmora-tool.ini", text));
    ASSERT_TRUE(std::holds_alternative<TillSettings>(read))
        << std::get<QString>(read).toStdString();
    EXPECT_EQ(std::get<TillSettings>(read).serviceUrl, QStringLiteral("https://shop-box:8443"));
    EXPECT_EQ(std::get<TillSettings>(read).caCertificates, kCertificate);
}

TEST_F(SettingsFileTest, ABadFileNamesItselfAndTheLine) {
    const struct {
        QByteArray text;
        int line;
        const char* says;
    } cases[] = {
        {"url=https://a\n", 1, "不在 [service] 或 [ca-certificate] 之下"},
        {"[service]\n\nurl=http://shop-box:8443\n", 3, "https://"},
        {"[service]\nadress=https://a\n", 2, "未知的设置项"},
        {"[service]\njust words\n", 2, "未知的设置项"},
        {"; note\n[services]\n", 2, "未知的小节 [services]"},
        {"[ca-certificate]\nMIIBdzCC\n", 2, "不是证书"},
        {"[ca-certificate]\n-----BEGIN CERTIFICATE-----\nMII dz\n", 3, "不是证书"},
        {"[ca-certificate]\n-----BEGIN CERTIFICATE-----\nMIIB\n", 2, "证书缺少结尾"},
        {"[ca-certificate]\n-----BEGIN CERTIFICATE-----\nMIIB\n[service]\n", 2, "证书缺少结尾"},
    };
    for (const auto& c : cases) {
        const QString path = write("bad.ini", c.text);
        const auto read = readSettingsFile(path);
        ASSERT_TRUE(std::holds_alternative<QString>(read)) << c.text.toStdString();
        const QString message = std::get<QString>(read);
        // Every message opens with the file path and line number in one fixed form.
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("设置文件 %1 第 %2 行有误：").arg(path).arg(c.line)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
    }
    // A file that does not exist gives a read error naming the path, not a line error.
    const QString missing = folder.filePath(QStringLiteral("missing.ini"));
    const auto read = readSettingsFile(missing);
    ASSERT_TRUE(std::holds_alternative<QString>(read));
    EXPECT_TRUE(std::get<QString>(read).startsWith(QStringLiteral("无法读取设置文件 ") + missing));
}

// --settings first, else the first of the places that exists; an option on the command line
// wins over the file.
TEST_F(SettingsFileTest, TheFirstFileFoundIsUsedAndTheCommandLineOverridesIt) {
    // places lists the paths searched, in order; the path under none does not exist and is
    // skipped. With no file found and no option, the url falls back to SHOP_SERVICE_URL.
    const QString beside = write("program/pelmora-tool.ini", tillFile("https://beside:1"));
    const QString later = write("config/pelmora-tool.ini", tillFile("https://later:2"));
    const QString given = write("given.ini", tillFile("https://given:3"));
    const QString nowhere = folder.filePath(QStringLiteral("none/pelmora-tool.ini"));
    const struct {
        QStringList arguments, places;
        QString url;
    } cases[] = {
        {{}, {nowhere, beside, later}, "https://beside:1"},
        {{}, {nowhere, later}, "https://later:2"},
        {{"--settings", given}, {beside}, "https://given:3"},
        {{"--service-url", "https://typed:4"}, {beside}, "https://typed:4"},
        {{}, {nowhere}, SHOP_SERVICE_URL},
    };
    for (const auto& c : cases) {
        // parseCommandLine takes argv with the program name first and the search places, and
        // returns AppOptions to run with or ExitNow.
        const auto parsed = parseCommandLine(QStringList{"pelmora-tool"} + c.arguments, c.places);
        ASSERT_TRUE(std::holds_alternative<AppOptions>(parsed)) << c.url.toStdString();
        EXPECT_EQ(std::get<AppOptions>(parsed).serviceUrl, c.url);
    }
    // The certificate in the file found becomes extraCertificates; --ca-certs given a PEM file
    // replaces it with that file's contents, here two blocks.
    const auto fromFile = parseCommandLine({"pelmora-tool"}, {beside});
    EXPECT_EQ(std::get<AppOptions>(fromFile).extraCertificates, kCertificate);
    const QString pem = write("extra.pem", kCertificate + kCertificate);
    const auto typed = parseCommandLine({"pelmora-tool", "--ca-certs", pem}, {beside});
    EXPECT_EQ(std::get<AppOptions>(typed).extraCertificates, kCertificate + kCertificate);
}

TEST_F(SettingsFileTest, ABadFileEndsTheStartWithItsMessage) {
    const QString bad = write("pelmora-tool.ini", "[service]\nurl=ftp://x\n");
    for (const QStringList& arguments :
         {QStringList{"pelmora-tool"}, QStringList{"pelmora-tool", "--settings", bad}}) {
        const auto parsed = parseCommandLine(arguments, {bad});
        ASSERT_TRUE(std::holds_alternative<ExitNow>(parsed));
        // The start ends with code 2, and the error text names the file and the line.
        EXPECT_EQ(std::get<ExitNow>(parsed).code, 2);
        EXPECT_TRUE(std::get<ExitNow>(parsed).settingsError.contains(bad + " 第 2 行"));
    }
    // A --settings path that does not exist also ends the start; places is empty so no other file
    // can be used.
    const auto missing = parseCommandLine(
        {"pelmora-tool", "--settings", folder.filePath(QStringLiteral("missing.ini"))}, {});
    ASSERT_TRUE(std::holds_alternative<ExitNow>(missing));
    EXPECT_FALSE(std::get<ExitNow>(missing).settingsError.isEmpty());
}

} // namespace
