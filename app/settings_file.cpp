/*
 * Parses the till file line by line into TillSettings, or into the message for the first fault
 * found. readSettingsFile opens the file and hands its bytes to a Reader made for that one read.
 * Reader::read strips a BOM, skips blank and comment lines, and passes every other line to take(),
 * which acts on the section in force. A [service] section accepts only an https url, and a
 * [ca-certificate] section accepts PEM blocks. Because the BEGIN line of an open block is tracked,
 * a certificate that is never ended is reported at that BEGIN line. settingsPlaces only lists
 * candidate paths; the caller picks among them.
 */
#include "settings_file.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString kFileName = QStringLiteral("pelmora-tool.ini");
const QByteArray kBegin = "-----BEGIN CERTIFICATE-----";
const QByteArray kEnd = "-----END CERTIFICATE-----";

enum class Section { None, Service, Certificate };

class Reader {
public:
    explicit Reader(QString path) : path_(std::move(path)) {}

    std::variant<TillSettings, QString> read(const QByteArray& text) {
        QList<QByteArray> lines = text.split('\n');
        if (lines.first().startsWith("\xEF\xBB\xBF")) // Notepad saves UTF-8 with a BOM
            lines.first().remove(0, 3);
        // Line numbers count from 1 as i + 1, and blank and comment lines still count. The first
        // failing line stops the read, and its message is returned.
        for (int i = 0; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (!line.isEmpty() && !line.startsWith(';') && !line.startsWith('#') &&
                !take(line, i + 1))
                return error_;
        }
        // A certificate still open at the end of the file is reported at its BEGIN line, not at
        // the last line.
        if (openCertificateLine_ > 0)
            return lineError(openCertificateLine_,
                             QStringLiteral("证书缺少结尾 %1").arg(QString::fromLatin1(kEnd)));
        return settings_;
    }

private:
    bool take(const QByteArray& line, int number) {
        // A bracketed line always starts a section, whatever came before, and its name is trimmed,
        // so "[ service ]" is accepted.
        if (line.startsWith('[') && line.endsWith(']'))
            return takeSection(line.mid(1, line.size() - 2).trimmed(), number);
        switch (section_) {
        case Section::Service:
            return takeValue(line, number);
        case Section::Certificate:
            return takeCertificateLine(line, number);
        case Section::None:
            break;
        }
        return fail(number, QStringLiteral("这一行不在 [service] 或 [ca-certificate] 之下"));
    }

    bool takeSection(const QByteArray& name, int number) {
        // Changing section while a certificate is open is reported at that certificate's BEGIN
        // line, because its END never came.
        if (openCertificateLine_ > 0)
            return fail(openCertificateLine_,
                        QStringLiteral("证书缺少结尾 %1").arg(QString::fromLatin1(kEnd)));
        if (name == "service")
            section_ = Section::Service;
        else if (name == "ca-certificate")
            section_ = Section::Certificate;
        else
            return fail(number, QStringLiteral("未知的小节 [%1]").arg(QString::fromUtf8(name)));
        return true;
    }

    bool takeValue(const QByteArray& line, int number) {
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = line.left(equals).trimmed();
        const QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
        // A line without '=' or with any key but url is refused. A second url line replaces the
        // first.
        if (equals < 0 || key != "url")
            return fail(number, QStringLiteral("未知的设置项 %1").arg(QString::fromUtf8(line)));
        if (!isHttpsAddress(value))
            return fail(number,
                        QStringLiteral("url 必须是 https:// 开头的完整地址，而不是 %1").arg(value));
        settings_.serviceUrl = value;
        return true;
    }

    bool takeCertificateLine(const QByteArray& line, int number) {
        static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
        // BEGIN opens a block only when none is open, and END closes only an open one. Any other
        // line must be base64 inside an open block, so a nested BEGIN, a stray END or text outside
        // a block fails.
        if (line == kBegin && openCertificateLine_ == 0)
            openCertificateLine_ = number;
        else if (line == kEnd && openCertificateLine_ > 0)
            openCertificateLine_ = 0;
        else if (openCertificateLine_ == 0 || !base64.match(QString::fromLatin1(line)).hasMatch())
            return fail(
                number,
                QStringLiteral("不是证书 (PEM) 的内容: %1").arg(QString::fromUtf8(line.left(40))));
        // BEGIN, END and body lines are all kept, trimmed and each ended by a newline, so the PEM
        // is rebuilt. Several blocks are joined one after another.
        settings_.caCertificates += line + '\n';
        return true;
    }

    QString lineError(int number, const QString& what) const {
        return QStringLiteral("设置文件 %1 第 %2 行有误：%3").arg(path_).arg(number).arg(what);
    }
    bool fail(int number, const QString& what) {
        error_ = lineError(number, what);
        return false;
    }

    const QString path_;
    TillSettings settings_;
    Section section_ = Section::None;
    int openCertificateLine_ = 0; // the BEGIN line of a certificate not yet ended
    QString error_;
};

} // namespace

bool isHttpsAddress(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    // The address needs both the https scheme and a non-empty host, so "https:" alone or a bare
    // path fails.
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") &&
           !parsed.host().isEmpty();
}

QStringList settingsPlaces(const QString& executableDir) {
    // The spot beside the executable comes first. The user's config folder is added only when Qt
    // reports one.
    QStringList places = {executableDir + QLatin1Char('/') + kFileName};
#ifdef Q_OS_LINUX
    places.append(QStringLiteral("/etc/") + kFileName);
#endif
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!config.isEmpty())
        places.append(config + QLatin1Char('/') + kFileName);
    return places;
}

std::variant<TillSettings, QString> readSettingsFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives a message with no line number, naming the path and Qt's
    // error text.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取设置文件 %1：%2").arg(path, file.errorString());
    return Reader(path).read(file.readAll());
}
