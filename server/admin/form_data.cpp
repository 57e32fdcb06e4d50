/*
 * Turns what a browser sends into name-to-value maps. Query strings and urlencoded bodies are
 * split on '&' and '=' and percent-decoded. Multipart bodies are cut at their boundary, and each
 * part's name is read from its headers. urlEncode goes the other way for values put into links,
 * and typedText bounds typed input by characters rather than bytes. Every map keeps a name's first
 * value, since emplace leaves an existing key alone.
 */
#include "form_data.h"

#include <cctype>
#include <string_view>

namespace {

// Upper- and lowercase hex digits count alike, and anything else gives -1. The cast to unsigned
// char keeps tolower defined for bytes above 127.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// For example, "a%2Bb+c" gives "a+b c", while "%zz" fails the digit check and stays as three
// characters.
std::string percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            decoded += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The value of a parameter such as boundary=… or name="…" in a header's text.
std::string parameter(std::string_view header, std::string_view name) {
    // A match counts only at the text's start or after ';' or a space, so a search for name skips
    // the one inside filename="x". A quoted value ends at the next quote; a bare one ends at ';',
    // a space or a carriage return.
    size_t at = 0;
    while ((at = header.find(name, at)) != std::string_view::npos) {
        const bool starts = at == 0 || header[at - 1] == ';' || header[at - 1] == ' ';
        at += name.size();
        if (!starts || at >= header.size() || header[at] != '=')
            continue;
        std::string_view value = header.substr(at + 1);
        if (!value.empty() && value.front() == '"') {
            value.remove_prefix(1);
            return std::string(value.substr(0, value.find('"')));
        }
        return std::string(value.substr(0, value.find_first_of("; \r")));
    }
    return {};
}

} // namespace

FormFields parseFormFields(const std::string& encoded) {
    FormFields fields;
    std::string_view rest = encoded;
    while (!rest.empty()) {
        const size_t end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        // The last pair has no '&' after it and leaves rest empty, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Empty pairs, as between "&&" or after a trailing '&', are skipped.
        if (pair.empty())
            continue;
        const size_t equals = pair.find('=');
        // A pair without '=' gives its name an empty value.
        fields.emplace(percentDecoded(pair.substr(0, equals)),
                       equals == std::string_view::npos ? std::string()
                                                        : percentDecoded(pair.substr(equals + 1)));
    }
    return fields;
}

std::string urlEncode(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Letters and digits pass unchanged; every other byte becomes %XX. For example, a space
        // gives "%20", and the two bytes of "é" give "%C3%A9".
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

std::optional<FormFields> parseMultipart(const std::string& contentType, const std::string& body) {
    const std::string boundary = parameter(contentType, "boundary");
    // Both the media type and a boundary are required.
    if (contentType.rfind("multipart/form-data", 0) != 0 || boundary.empty())
        return std::nullopt;
    const std::string delimiter = "--" + boundary;
    FormFields fields;
    size_t at = body.find(delimiter);
    if (at == std::string::npos)
        return std::nullopt;
    while (true) {
        at += delimiter.size();
        // Right after each delimiter comes either "--", which ends the body, or the line end of a
        // new part. Anything else refuses the whole body.
        if (body.compare(at, 2, "--") == 0)
            return fields; // the closing delimiter
        if (body.compare(at, 2, "\r\n") != 0)
            return std::nullopt;
        // The header lines, each with its line end; a part may have none, and then the blank
        // line follows the delimiter's own line end at once.
        const size_t headersStart = at + 2;
        const size_t blankLine = body.compare(headersStart, 2, "\r\n") == 0
                                     ? headersStart
                                     : body.find("\r\n\r\n", headersStart);
        if (blankLine == std::string::npos)
            return std::nullopt;
        // With no header lines the content starts right after the one blank line. Otherwise it
        // starts after the four bytes that end the headers.
        const size_t contentStart = blankLine + (blankLine == headersStart ? 2 : 4);
        const std::string_view headers(body.data() + headersStart, contentStart - 2 - headersStart);
        // A part's content ends at the line end before the next delimiter; that line end belongs
        // to the delimiter, not the content.
        const size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string::npos)
            return std::nullopt;
        const std::string name = parameter(headers, "name");
        // A part without a name is dropped.
        if (!name.empty())
            fields.emplace(name, body.substr(contentStart, next - contentStart));
        // Moves to the next delimiter's first dash, so the loop's first step steps over that
        // delimiter.
        at = next + 2;
    }
}

std::string fieldOf(const FormFields& fields, const std::string& name) {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

// Counts UTF-8 lead bytes and skips the continuation bytes (10xxxxxx) after each. For example,
// "商品x" with 2 gives the six bytes of "商品", and 0 gives an empty string.
std::string typedText(const std::string& text, size_t characters) {
    size_t end = 0, count = 0;
    while (end < text.size() && count < characters) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        ++count;
    }
    return text.substr(0, end);
}
