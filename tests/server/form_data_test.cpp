// The owner's form, multipart and cookie parsers on bodies a browser would not send.
#include "form_data.h"
#include "session_token.h"

#include <gtest/gtest.h>

namespace {

// Every body below is framed by this boundary, so parts open with "--B" and a finished body closes
// with "--B--".
const std::string kType = "multipart/form-data; boundary=B";

TEST(Multipart, APartWithoutHeaderLinesIsSkippedWhateverItsSize) {
    for (const size_t size : {size_t(0), size_t(10), size_t(64 * 1024)}) {
        // The first part has a blank line right after its delimiter and so carries no header
        // lines; at sizes 0, 10 and 64 KiB alike, only the csrf part that follows may come out.
        const std::string body = "--B\r\n\r\n" + std::string(size, 'x') +
                                 "\r\n--B\r\nContent-Disposition: form-data; name=\"csrf\"\r\n\r\n"
                                 "t\r\n--B--\r\n";
        const auto fields = parseMultipart(kType, body);
        ASSERT_TRUE(fields) << size;
        EXPECT_EQ(*fields, (FormFields{{"csrf", "t"}})) << size;
    }
}

TEST(Multipart, NamesAreReadFromTheirOwnHeaderLine) {
    struct Case {
        const char* headers;
        const char* name;
    };
    // The name must come from the Content-Disposition line alone: quoted with a filename after it,
    // unquoted with another header line after it, or placed after Content-Type.
    const Case cases[] = {
        {"Content-Disposition: form-data; name=\"file\"; filename=\"a.csv\"", "file"},
        {"Content-Disposition: form-data; name=plain\r\nContent-Type: text/csv", "plain"},
        {"Content-Type: text/csv\r\nContent-Disposition: form-data; name=\"last\"", "last"},
    };
    for (const Case& c : cases) {
        const auto fields =
            parseMultipart(kType, std::string("--B\r\n") + c.headers + "\r\n\r\nv\r\n--B--");
        ASSERT_TRUE(fields) << c.headers;
        EXPECT_EQ(*fields, (FormFields{{c.name, "v"}})) << c.headers;
    }
}

TEST(Multipart, ABodyThatBreaksOffIsRefused) {
    // Each body ends before a complete part and its closing delimiter; in the last one the
    // delimiter runs on into "x", so it is not the boundary B.
    for (const char* body : {"", "--B", "--B\r\n", "--B\r\n\r\n", "--B\r\nX: y\r\n\r\nv", "--Bx"})
        EXPECT_FALSE(parseMultipart(kType, body)) << body;
}

TEST(CookieValue, FindsOnlyTheWholeName) {
    EXPECT_EQ(cookieValue("a=1; pelmora_admin=tok; b=2", "pelmora_admin"), "tok");
    // A cookie whose name only ends with the wanted one does not match, and the exact match after
    // it is found even with no space after the semicolon.
    EXPECT_EQ(cookieValue("xpelmora_admin=1;pelmora_admin=2", "pelmora_admin"), "2");
    // A cookie with no equals sign, and a list of empty entries, both give an empty value.
    EXPECT_EQ(cookieValue("pelmora_admin", "pelmora_admin"), "");
    EXPECT_EQ(cookieValue(";;", "pelmora_admin"), "");
}

} // namespace
