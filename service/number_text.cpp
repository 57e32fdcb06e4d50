#include "number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

QString formatGeneral(double value, QChar decimalSeparator) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    // "%.14e" rounds to 15 significant digits; its exponent is the one after rounding.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    const char* cursor = buffer;
    const bool negative = *cursor == '-';
    if (negative)
        ++cursor;
    QString digits;
    for (; *cursor != 'e'; ++cursor) {
        if (*cursor != '.')
            digits += QLatin1Char(*cursor);
    }
    const int exponent = std::atoi(cursor + 1);
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString text = negative ? QStringLiteral("-") : QString();
    if (exponent < -4 || exponent >= 15) {
        text += digits.at(0);
        if (digits.size() > 1)
            text += decimalSeparator + digits.mid(1);
        text += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent >= 0) {
        const QString whole = digits.left(exponent + 1);
        text += whole + QString(exponent + 1 - whole.size(), QLatin1Char('0'));
        if (digits.size() > exponent + 1)
            text += decimalSeparator + digits.mid(exponent + 1);
    } else {
        text +=
            QLatin1Char('0') + decimalSeparator + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return text;
}
