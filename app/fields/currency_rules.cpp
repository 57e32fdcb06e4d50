/*
 * Text rules for the money field, built on the locale's decimal and thousands separators.
 * normalise trims spaces, removes thousands separators and maps '.' and ',' to the decimal
 * separator where they are not the grouping sign. convert turns that text into a double with its
 * own scanner, and acceptsTyped adds character and decimal-place checks to judge a keystroke.
 * editText and displayText turn a value back into text.
 */
#include "currency_rules.h"

#include "number_text.h"

#include <QLocale>

#include <algorithm>

namespace CurrencyRules {

QChar decimalSeparator() {
    return regionalDecimalSeparator();
}

QChar thousandsSeparator() {
    const QString group = QLocale().groupSeparator();
    // An empty group separator becomes a null QChar, which normalise treats as no grouping sign.
    return group.isEmpty() ? QChar() : group.at(0);
}

QString normalise(const QString& text) {
    const QChar decimal = decimalSeparator();
    const QChar thousands = thousandsSeparator();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    QString result = text.mid(begin, end - begin);
    // When both separators are the same character, grouping signs are kept, since they cannot be
    // told apart from the decimal sign.
    if (decimal != thousands && !thousands.isNull())
        result.remove(thousands);
    // Example with decimal ',' and thousands '.': the dots are removed above and the condition
    // here is false, so '1.234,5' becomes '1234,5'.
    if (decimal != QLatin1Char('.') && thousands != QLatin1Char('.'))
        result.replace(QLatin1Char('.'), decimal);
    if (decimal != QLatin1Char(',') && thousands != QLatin1Char(','))
        result.replace(QLatin1Char(','), decimal);
    // An empty text and a lone minus get a digit so that convert reads them as zero: '' becomes
    // '0' and '-' becomes '-0'.
    if (result.isEmpty())
        return QStringLiteral("0");
    if (result == QLatin1String("-"))
        return QStringLiteral("-0");
    return result;
}

std::optional<double> convert(const QString& normalised) {
    const QChar decimal = decimalSeparator();
    QByteArray number;
    qsizetype i = 0;
    const qsizetype n = normalised.size();
    // at returns a null QChar past the end, so the lookahead below needs no bounds checks.
    auto at = [&](qsizetype k) { return k < n ? normalised.at(k) : QChar(); };
    while (at(i) == QLatin1Char(' '))
        ++i;
    if (at(i) == QLatin1Char('+') || at(i) == QLatin1Char('-'))
        number += char(normalised.at(i++).unicode());
    int digits = 0;
    bool separatorSeen = false;
    for (; i < n; ++i) {
        const QChar c = normalised.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            number += char(c.unicode());
            ++digits;
        } else if (c == decimal && !separatorSeen) {
            number += '.';
            separatorSeen = true;
        } else {
            break;
        }
    }
    // A text with no digits, such as a lone separator, does not convert.
    if (digits == 0)
        return std::nullopt;
    if (at(i) == QLatin1Char('e') || at(i) == QLatin1Char('E')) {
        // An exponent without digits counts as E0, so "1e" is a number while "1e5" is typed.
        QByteArray exponent;
        ++i;
        if (at(i) == QLatin1Char('+') || at(i) == QLatin1Char('-'))
            exponent += char(normalised.at(i++).unicode());
        while (at(i) >= QLatin1Char('0') && at(i) <= QLatin1Char('9'))
            exponent += char(normalised.at(i++).unicode());
        if (exponent.isEmpty() || exponent == "+" || exponent == "-")
            exponent += '0';
        number += 'e' + exponent;
    }
    // Trailing spaces are allowed; anything else left over, as in '12x', makes the conversion
    // fail.
    while (at(i) == QLatin1Char(' '))
        ++i;
    if (i != n)
        return std::nullopt;
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

double clamp(double value) {
    return std::clamp(value, kMinValue, kMaxValue);
}

bool acceptsTyped(const QString& resultingText) {
    const QString text = normalise(resultingText);
    const QChar decimal = decimalSeparator();
    // Decimal places are counted from the separator up to an exponent or to the end; with two
    // places allowed, '12,345' counts 3 and is refused.
    const qsizetype separator = text.indexOf(decimal);
    if (separator >= 0) {
        qsizetype exponent = -1;
        for (qsizetype k = separator + 1; k < text.size() && exponent < 0; ++k) {
            if (text.at(k) == QLatin1Char('e') || text.at(k) == QLatin1Char('E'))
                exponent = k;
        }
        const qsizetype counted =
            exponent >= 0 ? exponent - separator : text.size() - 1 - separator;
        if (counted > kDecimalPlaces)
            return false;
    }
    for (const QChar c : text) {
        // Spaces, letters other than e and E, and any thousands sign still present after normalise
        // are refused here.
        const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                             c == QLatin1Char('+') || c == QLatin1Char('-') ||
                             c == QLatin1Char('e') || c == QLatin1Char('E') || c == decimal;
        if (!allowed)
            return false;
    }
    const auto value = convert(text);
    // The text must also convert, and to no less than kMinValue; a keystroke may leave a
    // half-typed exponent such as '1e', which converts as 1e0.
    return value && *value >= kMinValue;
}

QString editText(double value) {
    // Zero edits as an empty field.
    if (value == 0)
        return {};
    // Fixed-point text with trailing zeros stripped; with two places, 12.50 becomes '12.5' and
    // 3.00 becomes '3'.
    QString text = QString::number(value, 'f', kDecimalPlaces);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // QString::number always writes '.', so the locale's separator is put back for editing.
    text.replace(QLatin1Char('.'), decimalSeparator());
    return text;
}

QString displayText(double value) {
    // Unlike editText, QLocale adds the thousands separators and keeps the trailing zeros; in an
    // English locale 1234.5 shows as '1,234.50'.
    return QLocale().toString(value, 'f', kDecimalPlaces);
}

QString conversionErrorMessage(const QString& normalised) {
    return QStringLiteral("'%1' is not a valid floating point value").arg(normalised);
}

} // namespace CurrencyRules
