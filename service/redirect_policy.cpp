/*
 * Plain functions over finished responses. They look up a header without regard to case, resolve a
 * Location against the current URL by slicing strings, pick the statuses that turn a redirect into
 * a GET, and test for keep-alive through the header lookup.
 */
#include "redirect_policy.h"

std::optional<QByteArray> headerValue(const HeaderList& headers, const QByteArray& name) {
    for (const auto& [headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    }
    return std::nullopt;
}

namespace {

// Index just past "scheme://host[:port]" of an absolute URL, or -1.
qsizetype originEnd(const QString& url) {
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return -1;
    const qsizetype pathStart = url.indexOf(QLatin1Char('/'), schemeEnd + 3);
    return pathStart < 0 ? url.size() : pathStart;
}

} // namespace

QString resolveRedirect(const QString& currentUrl, const QString& location) {
    if (location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return location;
    const qsizetype schemeEnd = currentUrl.indexOf(QLatin1String("://"));
    if (location.startsWith(QLatin1String("//")))
        return currentUrl.left(qMax<qsizetype>(schemeEnd, 0)) + QLatin1Char(':') + location;
    const qsizetype origin = originEnd(currentUrl);
    if (origin < 0)
        return location;
    if (location.startsWith(QLatin1Char('/')))
        return currentUrl.left(origin) + location;
    QString path = currentUrl.mid(origin);
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    const QString directory = lastSlash < 0 ? QStringLiteral("/") : path.left(lastSlash + 1);
    return currentUrl.left(origin) + directory + location;
}

bool redirectBecomesGet(int status) {
    return status == 301 || status == 302 || status == 303;
}

bool responseKeepsAlive(const HeaderList& headers) {
    const auto connection = headerValue(headers, "Connection");
    return connection && connection->compare("keep-alive", Qt::CaseInsensitive) == 0;
}
