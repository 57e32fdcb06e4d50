/*
 * Formats a double as the service's general number text. std::to_chars first writes a scientific
 * form, rounded to 15 significant digits, that does not depend on the locale. That form is then
 * taken apart into digits and exponent and rebuilt in plain or exponent notation with the caller's
 * separator. regionalDecimalSeparator supplies that separator from Qt's default locale.
 */
#include "number_text.h"

#include <QLocale>

#include <charconv>
#include <cmath>

QString formatGeneral(double value, QChar decimalSeparator) {
    // NaN, the infinities and zero are answered first, so the parsing below always sees a mantissa
    // and an 'e'.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    // Scientific with 14 decimals rounds to 15 significant digits, and its exponent is the
    // one after rounding. std::to_chars ignores the locale that the application object set
    // from the environment, where snprintf would write a decimal comma under de_DE.
    char buffer[40];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const QLatin1String scientific(buffer, written.ptr);
    const qsizetype exponentAt = scientific.indexOf(QLatin1Char('e'));
    const bool negative = scientific.startsWith(QLatin1Char('-'));
    // For 1234.5 to_chars writes "1.23450000000000e+03": the digits without sign and point are
    // "123450000000000", the exponent is 3, and the trailing zeros are chopped to leave "12345".
    QString digits = QString(scientific.mid(negative ? 1 : 0, exponentAt - (negative ? 1 : 0)))
                         .remove(QLatin1Char('.'));
    const int exponent = scientific.mid(exponentAt + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString text = negative ? QStringLiteral("-") : QString();
    // Exponent form: 0.00005 gives digits "5" and exponent -5, so the text is "5E-5".
    if (exponent < -4 || exponent >= 15) {
        text += digits.at(0);
        if (digits.size() > 1)
            text += decimalSeparator + digits.mid(1);
        text += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent >= 0) {
        // Plain form pads the whole part: 1200 gives digits "12" and exponent 3, so "12" gets two
        // zeros to make "1200".
        const QString whole = digits.left(exponent + 1);
        text += whole + QString(exponent + 1 - whole.size(), QLatin1Char('0'));
        if (digits.size() > exponent + 1)
            text += decimalSeparator + digits.mid(exponent + 1);
    } else {
        // 0.0123 has exponent -2 and digits "123", so one zero follows the separator: "0.0123".
        text +=
            QLatin1Char('0') + decimalSeparator + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return text;
}

QChar regionalDecimalSeparator() {
    return QLocale().decimalPoint().at(0);
}
