/*
 * Table-driven checks of the JSON writer and reader, of number text in every test region, and of
 * the redirect helpers. Each table row carries a name or value that is streamed into the failure
 * message, so a failing row can be told apart.
 */
#include "json.h"
#include "number_text.h"
#include "redirect_policy.h"
#include "region_scope.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

struct WriterCase {
    const char* name;
    QString value;
    const char* expected;
};

TEST(JsonWriter, WritesTheServiceTextForm) {
    const WriterCase cases[] = {
        {"quote backslash tab U+0001", QStringLiteral("a\"b\\c\td\x01"),
         R"({"v":"a\"b\\c\td\u0001"})"},
        {"U+001F in uppercase hex", QString(QChar(0x1F)), R"({"v":"\u001F"})"},
        {"short escapes", QStringLiteral("\b\f\n\r"), R"({"v":"\b\f\n\r"})"},
        {"slash unescaped", QStringLiteral("a/b"), R"({"v":"a/b"})"},
        {"Chinese as it is", QStringLiteral("可乐"), "{\"v\":\"可乐\"}"},
        {"NUL", QString(QChar(0)), R"({"v":"\u0000"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonObject().addText("v", c.value).toText(), QString::fromUtf8(c.expected))
            << c.name;
}

// A member with an empty value or an empty name is left out. Members keep the order they were
// added in, and a row whose members are all empty still writes as {}.
TEST(JsonWriter, LeavesEmptyMembersOutAndKeepsOrder) {
    EXPECT_EQ(JsonObject().addText("a", "").addText("", "x").toText(), QStringLiteral("{}"));
    JsonObject row;
    row.addText("barcode", "").addText("amount", "");
    EXPECT_EQ(JsonObject().addText("z", "1").addText("a", "2").addArray("rows", {row}).toText(),
              QStringLiteral(R"({"z":"1","a":"2","rows":[{}]})"));
}

struct ReaderCase {
    const char* name;
    QByteArray text;
    std::optional<QString> success; // value text of "success", nothing when unreadable or absent
};

// memberText takes the first occurrence of a name, matched with case. It gives a scalar's literal
// text even when unquoted, and empty text for an object. It accepts a leading byte-order mark,
// surrounding whitespace and raw control characters in strings. Text after the one object, a bad
// escape, a leading zero, an empty text or a non-object gives nothing.
TEST(JsonReader, ReadsRepliesByTheRules) {
    const ReaderCase cases[] = {
        {"literal true", R"({"success":true})", "true"},
        {"string true", R"({"success":"true"})", "true"},
        {"TRUE string", R"({"success":"TRUE"})", "TRUE"},
        {"number one", R"({"success":1})", "1"},
        {"first duplicate counts", R"({"success":true,"success":false})", "true"},
        {"byte-order mark and whitespace", "\xEF\xBB\xBF \r\n{\"success\":true} \n", "true"},
        {"raw control character inside a string", "{\"success\":\"tr\x01ue\"}",
         QStringLiteral("tr\x01ue")},
        {"escaped slash and unicode", R"({"success":"a\/b\u4e2d"})", QStringLiteral("a/b中")},
        {"null", R"({"success":null})", "null"},
        {"object gives empty text", R"({"success":{"a":1}})", ""},
        {"trailing text", R"({"success":true}x)", std::nullopt},
        {"invalid escape", R"({"success":"\x41"})", std::nullopt},
        {"two values", R"({"success":true}{})", std::nullopt},
        {"name is case-sensitive", R"({"Success":true})", std::nullopt},
        {"empty text", "", std::nullopt},
        {"leading zero", R"({"success":01})", std::nullopt},
        {"bare string is no object", R"("true")", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(memberText(QString::fromUtf8(c.text), "success"), c.success) << c.name;
}

// After a bare number even one trailing space is refused, while an array may be followed by
// whitespace.
TEST(JsonReader, ABareValueMustEndTheText) {
    EXPECT_TRUE(parseJson(QByteArray("12")));
    EXPECT_FALSE(parseJson(QByteArray("12 ")));
    EXPECT_TRUE(parseJson(QByteArray("[1] ")));
}

// Deep nesting is refused outright: 100000 unclosed brackets give no value.
TEST(JsonReader, RefusesHostileNesting) {
    EXPECT_FALSE(parseJson(QByteArray(100000, '[')));
}

// Numbers come back in one general form in every region. Trailing zeros are dropped and the
// exponent uses uppercase E. Integers stay exact up to 9223372036854775807, while larger ones are
// cut to 15 significant digits (12345678901234567890 gives 1.23456789012346E19), and -0 reads as
// 0.
TEST(JsonValueText, NumbersReadAsTheServiceWroteThemInEveryRegion) {
    const std::pair<const char*, const char*> cases[] = {
        {"12.50", "12.5"},
        {"3.5", "3.5"},
        {"12", "12"},
        {"1e3", "1000"},
        {"123456789012345", "123456789012345"},
        {"-12345678901", "-12345678901"},
        {"9223372036854775807", "9223372036854775807"},
        {"12345678901234567890", "1.23456789012346E19"},
        {"0.1", "0.1"},
        {"0.00005", "5E-5"},
        {"100", "100"},
        {"-0", "0"},
    };
    for (const char* region : kTestRegions) {
        const RegionScope scope(region);
        ASSERT_TRUE(scope.applied()) << region << " is not installed: run scripts/setup";
        for (const auto& [written, text] : cases) {
            // Each number is read as the only element of an array, and that element's valueText is
            // compared.
            const auto value = parseJson(QByteArray("[") + written + "]");
            ASSERT_TRUE(value) << written;
            EXPECT_EQ(value->elements.at(0).valueText(), RegionScope::regional(text))
                << region << " " << written;
        }
    }
}

TEST(NumberText, GeneralFormatWithTheGivenSeparatorInEveryRegion) {
    const std::tuple<double, char, const char*> cases[] = {
        {0, '.', "0"},           {12, '.', "12"},         {12.5, '.', "12.5"},
        {12.5, ',', "12,5"},     {999999, '.', "999999"}, {0.00005, '.', "5E-5"},
        {0.0001, '.', "0.0001"}, {1.5e15, '.', "1.5E15"}, {999999999999999, '.', "999999999999999"},
        {-3.25, '.', "-3.25"},   {0.1 + 0.2, '.', "0.3"}, {1.23e-7, ',', "1,23E-7"},
    };
    for (const char* region : kTestRegions) {
        const RegionScope scope(region);
        ASSERT_TRUE(scope.applied()) << region << " is not installed: run scripts/setup";
        for (const auto& [value, separator, text] : cases)
            EXPECT_EQ(formatGeneral(value, QLatin1Char(separator)), QString::fromLatin1(text))
                << region << " " << text;
    }
}

// A location with a scheme is taken as written, case included, and one starting with // takes the
// current scheme. One starting with / keeps the current host and port. Any other replaces the last
// path segment, ignoring the query, so the slash in q=/1 does not count; a URL with no path counts
// as having /.
TEST(RedirectPolicy, ResolvesLocations) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"https://a.example/x/y?q=1", "HTTPS://b.example/z", "HTTPS://b.example/z"},
        {"https://a.example:8443/x/y", "http://b.example/z", "http://b.example/z"},
        {"https://a.example:8443/x/y", "//c.example/p", "https://c.example/p"},
        {"https://a.example:8443/x/y", "/root?k=v", "https://a.example:8443/root?k=v"},
        {"https://a.example:8443/x/y?q=/1", "next", "https://a.example:8443/x/next"},
        {"https://a.example", "next", "https://a.example/next"},
    };
    for (const auto& [current, location, expected] : cases)
        EXPECT_EQ(resolveRedirect(current, location), QString::fromLatin1(expected)) << location;
    // 302 and 303 turn the next request into a GET, while 307 keeps the method.
    EXPECT_TRUE(redirectBecomesGet(302));
    EXPECT_TRUE(redirectBecomesGet(303));
    EXPECT_FALSE(redirectBecomesGet(307));
    // The header name matches in any case, and spaces around the value are ignored.
    EXPECT_TRUE(responseKeepsAlive({{"connection", " Keep-Alive "}}));
    EXPECT_FALSE(responseKeepsAlive({{"Connection", "close"}}));
}

} // namespace
