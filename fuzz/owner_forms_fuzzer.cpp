// What a browser sends to the owner's pages: query strings and urlencoded forms, multipart
// uploads with the content type's boundary, and Cookie headers.
#include "form_data.h"
#include "session_token.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The first line is the Content-Type header's value, the rest the body.
    const size_t lineEnd = bytes.find('\n');
    const std::string contentType = bytes.substr(0, lineEnd);
    const std::string body =
        lineEnd == std::string::npos ? std::string() : bytes.substr(lineEnd + 1);
    if (const auto parts = parseMultipart(contentType, body))
        for (const auto& [name, value] : *parts)
            (void)typedText(value, 100);
    for (const auto& [name, value] : parseFormFields(bytes))
        (void)urlEncode(typedText(name, 100) + value);
    (void)cookieValue(bytes, "pelmora_admin");
    return 0;
}
