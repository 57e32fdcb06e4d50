// Catalogue files as owners' spreadsheets save them, read into the store whole or not at all.
#include "catalog_import.h"
#include "store.h"
#include "test_database.h"
#include "text_encoding.h"

#include <sstream>
#include <streambuf>
#include <variant>

#include <gtest/gtest.h>

namespace {

// Each case pairs raw bytes with whether isUtf8Text must accept them. The refused cases each break
// one rule: an embedded NUL, a longer encoding than needed, a surrogate, a value past the last
// code point, a lead byte that can never start a character, a sequence cut short, a lone
// continuation byte, or text in another encoding.
TEST(Utf8Text, OnlyWellFormedTextWithoutNulPasses) {
    const std::pair<std::string, bool> cases[] = {
        {"Cola 可乐", true},
        {"\xF0\xA0\x80\x80", true},         // U+20000, past the basic plane
        {"\xED\x9F\xBF\xEE\x80\x80", true}, // U+D7FF and U+E000, either side of the surrogates
        {"\xF4\x8F\xBF\xBF", true},         // U+10FFFF, the last code point
        {std::string("a\0b", 3), false},
        {"\xC0\xAF", false},         // "/" in an overlong form
        {"\xE0\x80\xAF", false},     // the same in three bytes
        {"\xF0\x80\x80\xAF", false}, // and in four
        {"\xED\xA0\x80", false},     // U+D800, a surrogate
        {"\xED\xBF\xBF", false},     // U+DFFF
        {"\xF4\x90\x80\x80", false}, // U+110000
        {"\xF5\x80\x80\x80", false},
        {"\xE5\x8F", false}, // cut off inside a character
        {"\x80", false},
        {"\xBF\xC9\xC0\xD6", false}, // 可乐 in GBK
    };
    // PrintToString prints the string with its bytes escaped, so a failure names the case even
    // when the bytes are not printable.
    for (const auto& [text, utf8] : cases)
        EXPECT_EQ(isUtf8Text(text), utf8) << testing::PrintToString(text);
}

// catalogEntryProblem returns nullopt for an acceptable entry, otherwise the problem it finds. A
// price must be plain digits, optionally with one fractional part, and no more than 999999. A
// sign, spaces, hex, an exponent, "inf" or an empty cell is refused. Each refused barcode here has
// a sign after its E, while 12E45 has none and is kept as a code.
TEST(CatalogEntryRules, PricesAreStrictDecimalsAndAnExponentFormBarcodeIsRefused) {
    const std::pair<Store::CatalogEntry, std::optional<CatalogProblem>> cases[] = {
        {{"6900000000017", "可乐", "", "3"}, std::nullopt},
        {{"6900000000017", "可乐", "", "3.50"}, std::nullopt},
        {{"6900000000017", "可乐", "", "0"}, std::nullopt},
        {{"6900000000017", "可乐", "", "999999"}, std::nullopt},
        {{"6900000000017", "可乐", "", "1e5"}, CatalogProblem::BadPrice},
        {{"6900000000017", "可乐", "", "0x10"}, CatalogProblem::BadPrice},
        {{"6900000000017", "可乐", "", " 5"}, CatalogProblem::BadPrice},
        {{"6900000000017", "可乐", "", "5 "}, CatalogProblem::BadPrice},
        {{"6900000000017", "可乐", "", "+5"}, CatalogProblem::BadPrice},
        {{"6900000000017", "可乐", "", "1.2.3"}, CatalogProblem::BadPrice},
        {{"6900000000017", "可乐", "", "-1"}, CatalogProblem::BadPrice},
        {{"6900000000017", "可乐", "", "1000000"}, CatalogProblem::BadPrice},
        {{"6900000000017", "可乐", "", "inf"}, CatalogProblem::BadPrice},
        {{"6900000000017", "可乐", "", ""}, CatalogProblem::BadPrice},
        {{"6.90123E+12", "可乐", "", "3"}, CatalogProblem::ExponentBarcode},
        {{"6.90123e+12", "可乐", "", "3"}, CatalogProblem::ExponentBarcode},
        {{"69E+12", "可乐", "", "3"}, CatalogProblem::ExponentBarcode},
        {{"12E45", "可乐", "", "3"}, std::nullopt}, // a code of letters and digits
        {{"6900000000017", "\xC0\xAF", "", "3"}, CatalogProblem::NotText},
    };
    // The barcode and price together are enough to tell which case failed.
    for (const auto& [entry, problem] : cases)
        EXPECT_EQ(catalogEntryProblem(entry), problem) << entry.barcode << " " << entry.price;
}

// The parameter is the back end name, so each test runs once against SQLite and once against
// PostgreSQL, each time with a new database and a store opened on it.
class CatalogFilesTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // makeTestDatabase returns null when that back end cannot be reached, and the test is then
        // skipped instead of failed.
        database = makeTestDatabase(GetParam());
        if (!database)
            GTEST_SKIP() << kNoPostgres;
        store = openStore(database->url());
    }
    // Lists the first page, up to 100 entries, with an empty search, as rows of barcode, name,
    // guige and price. The rows are in that order whatever order the file's columns had, so they
    // compare directly with an Entries literal.
    std::vector<std::vector<std::string>> catalogue() {
        std::vector<std::vector<std::string>> entries;
        for (const auto& entry : store->catalogPage("", 0, 100))
            entries.push_back({entry.barcode, entry.name, entry.guige, entry.price});
        return entries;
    }

    // Members are destroyed in reverse order of declaration, so store is closed before database is
    // removed.
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<Store> store;
};

// The name generator makes the test names end in /sqlite or /postgresql instead of an index.
INSTANTIATE_TEST_SUITE_P(BackEnds, CatalogFilesTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

using Entries = std::vector<std::vector<std::string>>;
struct Refused {
    int line;
    CatalogProblem problem;
};

// Each case either lists the entries that must be stored, in stored order, or names the line and
// problem that must stop the import.
TEST_P(CatalogFilesTest, EachEncodingAndHeaderIsReadAndEachBadCellNamesItsLine) {
    const struct {
        const char* what;
        std::string file;
        std::variant<Entries, Refused> outcome;
    } cases[] = {
        {"GBK with CR LF and a Chinese header, as Excel and WPS save \"CSV\" on a Chinese Windows",
         "\xCC\xF5\xC2\xEB,\xC3\xFB\xB3\xC6,\xB9\xE6\xB8\xF1,\xC1\xE3\xCA\xDB\xBC\xDB\r\n" // 条码,名称,规格,零售价
         "6900000000017,\xBF\xC9\xC0\xD6,\xC6\xBF,3.50\r\n" // 可乐,瓶
         "6900000000024,\xD1\xA9\xB1\xCC,330ml,3\r\n",      // 雪碧
         Entries{{"6900000000017", "可乐", "瓶", "3.50"}, {"6900000000024", "雪碧", "330ml", "3"}}},
        {"UTF-8 with a byte order mark and an English header in another order",
         "\xEF\xBB\xBFPrice,Name,Barcode,Guige\r\n3.50,可乐,6900000000017,瓶\r\n",
         Entries{{"6900000000017", "可乐", "瓶", "3.50"}}},
        {"UTF-8 without a header, LF line ends", "6900000000017,可乐,瓶,3.50\n\n",
         Entries{{"6900000000017", "可乐", "瓶", "3.50"}}},
        {"GBK header of other names in another order", // 商品名称,商品条码,规格,价格
         "\xC9\xCC\xC6\xB7\xC3\xFB\xB3\xC6,\xC9\xCC\xC6\xB7\xCC\xF5\xC2\xEB,\xB9\xE6\xB8\xF1,"
         "\xBC\xDB\xB8\xF1\r\n\xD1\xA9\xB1\xCC,6900000000024,,3\r\n",
         Entries{{"6900000000024", "雪碧", "", "3"}}},
        {"GB18030 beyond GBK: a four-byte character",
         "6900000000031,\x95\x32\x82\x36,\xCF\xE4,1\r\n", // 𠀀,箱
         Entries{{"6900000000031", "\xF0\xA0\x80\x80", "箱", "1"}}},
        {"neither UTF-8 nor GB18030", "6900000000017,ok,,1\n6900000000024,\x80\x80,,1\n",
         Refused{2, CatalogProblem::NotText}},
        {"a byte order mark, then a line that is not UTF-8",
         "\xEF\xBB\xBF"
         "6900000000017,可乐,瓶,3\n6900000000024,\xD1\xA9\xB1\xCC,,3\n",
         Refused{2, CatalogProblem::NotText}},
        {"UTF-8 with an overlong form",
         "\xEF\xBB\xBF"
         "6900000000017,\xC0\xAF,,3\n",
         Refused{1, CatalogProblem::NotText}},
        {"UTF-8 with a surrogate",
         "\xEF\xBB\xBF"
         "6900000000017,\xED\xA0\x80,,3\n",
         Refused{1, CatalogProblem::NotText}},
        {"UTF-8 past U+10FFFF",
         "\xEF\xBB\xBF"
         "6900000000017,\xF4\x90\x80\x80,,3\n",
         Refused{1, CatalogProblem::NotText}},
        {"a NUL", std::string("6900000000017,a\0b,,3\n", 21), Refused{1, CatalogProblem::NotText}},
        {"a barcode that the spreadsheet turned into a number",
         "条码,名称,规格,零售价\r\n6900000000017,可乐,瓶,3\r\n6.90123E+12,雪碧,瓶,3\r\n",
         Refused{3, CatalogProblem::ExponentBarcode}},
        {"a header without guige", "条码,名称,零售价\n6900000000017,可乐,3\n",
         Refused{1, CatalogProblem::BadHeader}},
        {"a header that names the price twice", "条码,价格,零售价,名称\n",
         Refused{1, CatalogProblem::BadHeader}},
        {"a price in exponent form", "6900000000017,可乐,瓶,1e5\n",
         Refused{1, CatalogProblem::BadPrice}},
        {"a price with a space", "barcode,name,guige,price\n6900000000017,可乐,瓶, 5\n",
         Refused{2, CatalogProblem::BadPrice}},
        {"a line of three cells", "6900000000017,可乐,3\n",
         Refused{1, CatalogProblem::NotFourFields}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new database per case keeps one case's imported entries out of the next case's
        // comparison. The old store is reset before its database is replaced.
        store.reset();
        database = makeTestDatabase(GetParam());
        store = openStore(database->url());
        std::istringstream file(c.file);
        // importCatalog returns the count of entries stored, here the size of the expected list,
        // for example 2 for the first case.
        if (const auto* entries = std::get_if<Entries>(&c.outcome)) {
            EXPECT_EQ(importCatalog(*store, file), entries->size());
            EXPECT_EQ(catalogue(), *entries);
            continue;
        }
        // A refusal must come as CatalogImportError carrying the line and problem. The store must
        // stay empty, even when earlier lines of the file were good.
        const Refused& refused = std::get<Refused>(c.outcome);
        try {
            importCatalog(*store, file);
            // This line is reached only when the import returned instead of throwing.
            ADD_FAILURE() << "imported";
        } catch (const CatalogImportError& error) {
            EXPECT_EQ(error.line, refused.line);
            EXPECT_EQ(error.problem, refused.problem) << error.what();
        }
        EXPECT_EQ(catalogue(), Entries{}) << "nothing of it is stored";
    }
}

// A file that fails as a disk does: its bytes up to `failAt`, then an error, on the given
// reading of it (the import reads a file twice).
class FailingFile : public std::streambuf {
public:
    // The constructor's seekpos call sets up the first get area, and it counts as reading 1.
    FailingFile(std::string bytes, size_t failAt, int failingReading)
        : bytes_(std::move(bytes)), failAt_(failAt), failingReading_(failingReading) {
        seekpos(0, std::ios::in);
    }

protected:
    // underflow is reached only when the get area runs out, which is at failAt_. On the failing
    // reading it throws. Otherwise it widens the area to the whole string, keeps the current
    // position, and returns the next byte or end of file.
    int_type underflow() override {
        if (reading_ == failingReading_)
            throw std::ios_base::failure("read error");
        setg(bytes_.data(), gptr(), bytes_.data() + bytes_.size());
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }
    // Each seek begins a new reading. The get area ends at failAt_, capped at the string's size,
    // so a read past that point goes through underflow.
    pos_type seekpos(pos_type position, std::ios::openmode) override {
        ++reading_;
        char* start = bytes_.data();
        setg(start, start + position, start + std::min(failAt_, bytes_.size()));
        return position;
    }

private:
    std::string bytes_;
    size_t failAt_;
    // reading_ starts at 0 and is 1 after construction, so failingReading 0 never matches and such
    // a file never fails.
    int failingReading_, reading_ = 0;
};

// failAt is 5 bytes past the first newline, inside the second line. The failure is placed on the
// first reading and then on the second, and neither may leave anything stored.
TEST_P(CatalogFilesTest, AFileWhoseReadingFailsPartWayImportsNothing) {
    const std::string file = "6900000000017,可乐,瓶,3\n6900000000024,雪碧,瓶,3\n";
    for (const int reading : {1, 2}) {
        FailingFile failing(file, file.find('\n') + 5, reading);
        std::istream input(&failing);
        // Whatever the import lets out must be a std::runtime_error, and it must leave the
        // catalogue empty.
        EXPECT_THROW(importCatalog(*store, input), std::runtime_error) << "reading " << reading;
        EXPECT_EQ(catalogue(), Entries{}) << "reading " << reading;
    }
    // The same bytes with no fault import both lines. This shows the earlier throws came from the
    // fault and not from the file.
    FailingFile whole(file, file.size(), 0);
    std::istream input(&whole);
    EXPECT_EQ(importCatalog(*store, input), 2u) << "the same file read without a fault";
}

} // namespace
