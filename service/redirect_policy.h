#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// What the client does with one finished response: the rules are kept apart from libcurl
// so that they can be read, tested and fuzzed as plain functions.

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// First header of that name, compared without regard to case; values trimmed.
std::optional<QByteArray> headerValue(const HeaderList& headers, const QByteArray& name);

// The address a Location leads to from the current URL: absolute http(s) addresses as
// they are, "//host..." with the current scheme, "/path" on the current origin, anything
// else in place of the current path's last segment (a query part ignored).
QString resolveRedirect(const QString& currentUrl, const QString& location);

// 301, 302 and 303 turn the next request into a GET without a body; any other status
// sends the same POST again.
bool redirectBecomesGet(int status);

// The connection stays open after a response only when it asks for keep-alive.
bool responseKeepsAlive(const HeaderList& headers);
