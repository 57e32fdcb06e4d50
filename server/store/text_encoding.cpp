#include "text_encoding.h"

#include <cstdint>
#include <stdexcept>

bool isUtf8Text(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (lead == 0)
                return false;
            ++i;
            continue;
        }
        // C0 and C1 could only start overlong forms, F5 and up only code points past U+10FFFF.
        const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                              : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                             : 0;
        if (length == 0 || text.size() - i < length)
            return false;
        std::uint32_t codePoint = lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = codePoint << 6 | (next & 0x3F);
        }
        const std::uint32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (codePoint < shortest || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

Gb18030Decoder::Gb18030Decoder() : converter_(::iconv_open("UTF-8", "GB18030")) {
    if (converter_ == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("this system's iconv cannot read GB18030");
}

Gb18030Decoder::~Gb18030Decoder() {
    ::iconv_close(converter_);
}

std::optional<std::string> Gb18030Decoder::decode(std::string_view text) {
    // A GB18030 character of 1, 2 or 4 bytes is at most 4 bytes of UTF-8.
    std::string decoded(text.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(text.data()); // iconv's signature; it does not write there
    size_t inLeft = text.size();
    char* out = decoded.data();
    size_t outLeft = decoded.size();
    ::iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    if (::iconv(converter_, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
        return std::nullopt; // EILSEQ or EINVAL: no GB18030, or cut off inside a character
    decoded.resize(decoded.size() - outLeft);
    if (!isUtf8Text(decoded))
        return std::nullopt;
    return decoded;
}
