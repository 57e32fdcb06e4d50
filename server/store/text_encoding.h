#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

// Well-formed UTF-8 text: no overlong forms, no surrogates, nothing past U+10FFFF, and no NUL,
// which no text file holds and PostgreSQL cannot store.
bool isUtf8Text(std::string_view text);

// GB18030 to UTF-8 through the C library's iconv: GB18030 is the superset of GBK (code page
// 936) in which Chinese Windows spreadsheets save their CSV files.
class Gb18030Decoder {
public:
    Gb18030Decoder();
    ~Gb18030Decoder();
    Gb18030Decoder(const Gb18030Decoder&) = delete;
    Gb18030Decoder& operator=(const Gb18030Decoder&) = delete;

    // The text in UTF-8; nothing when it is no complete GB18030 text.
    std::optional<std::string> decode(std::string_view text);

private:
    iconv_t converter_;
};
