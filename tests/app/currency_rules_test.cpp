/*
 * Tests CurrencyRules under a US and then a German default locale. A table pairs each input with
 * its normalised text and the value convert reads from that text. Further checks cover display and
 * edit formatting and acceptsTyped on partial input.
 */
#include "fields/currency_rules.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using namespace CurrencyRules;

TEST(CurrencyRules, NormaliseAndConvertUnderADecimalPoint) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The table shows normalise filling an empty text with "0" and keeping a lone minus as "-0".
    // It also shows convert reading "1e" as 1, and returning nothing for inner spaces or a second
    // point.
    const std::tuple<const char*, const char*, std::optional<double>> cases[] = {
        {" 8 ", "8", 8},
        {"", "0", 0},
        {"-", "-0", -0.0},
        {"1,234.5", "1234.5", 1234.5},
        {"12.50", "12.50", 12.5},
        {"1e5", "1e5", 1e5},
        {"1e", "1e", 1},
        {"abc", "abc", std::nullopt},
        {"1 2", "1 2", std::nullopt},
        {"1.2.3", "1.2.3", std::nullopt},
    };
    for (const auto& [text, normalised, value] : cases) {
        EXPECT_EQ(normalise(QString::fromLatin1(text)), QString::fromLatin1(normalised)) << text;
        EXPECT_EQ(convert(normalise(QString::fromLatin1(text))), value) << text;
    }
    EXPECT_EQ(displayText(1234.5), QStringLiteral("1,234.50"));
    EXPECT_EQ(editText(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(editText(0), QString());
}

TEST(CurrencyRules, TypingLimits) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::pair<const char*, bool> cases[] = {
        {"12.34", true}, {"12.345", false}, {"-", true},   {"-5", false}, {"1e", true},
        {"1.5e", true},  {"1.55e", false},  {"1x", false}, {"+", false},  {"1e5", true},
    };
    for (const auto& [text, accepted] : cases)
        EXPECT_EQ(acceptsTyped(QString::fromLatin1(text)), accepted) << text;
}

TEST(CurrencyRules, FollowTheUsersSeparators) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(normalise(QStringLiteral("1.234,5")), QStringLiteral("1234,5"));
    EXPECT_EQ(convert(QStringLiteral("12,5")), 12.5);
    EXPECT_EQ(displayText(1234.5), QStringLiteral("1.234,50"));
    EXPECT_EQ(editText(12.5), QStringLiteral("12,5"));
    // Resetting the default locale to C keeps German separators out of later tests.
    QLocale::setDefault(QLocale::c());
}

} // namespace
