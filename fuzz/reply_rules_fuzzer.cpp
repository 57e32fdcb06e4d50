// The response rules as plain functions: the reply's decoding, and a Location header
// resolved against the current address. Input: URL '\n' header lines '\n\n' body.
#include "redirect_policy.h"
#include "request_channel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype urlEnd = bytes.indexOf('\n');
    const qsizetype headEnd = bytes.indexOf("\n\n");
    const QString url = QString::fromUtf8(bytes.left(urlEnd < 0 ? 0 : urlEnd));
    HeaderList headers;
    if (urlEnd >= 0) {
        const QByteArray head = bytes.mid(urlEnd + 1, headEnd < 0 ? -1 : headEnd - urlEnd - 1);
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                headers.append({line.left(colon), line.mid(colon + 1)});
        }
    }
    (void)decodeReply(headEnd < 0 ? bytes : bytes.mid(headEnd + 2));
    (void)responseKeepsAlive(headers);
    if (const auto location = headerValue(headers, "Location"))
        (void)resolveRedirect(url, QString::fromUtf8(*location));
    return 0;
}
