// Any reply text must read as a value or as nothing, never crash or hang.
#include "json.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto value = parseJson(bytes)) {
        (void)value->valueText();
        for (const auto& [name, member] : value->members)
            (void)member.valueText();
        for (const auto& element : value->elements)
            (void)element.valueText();
    }
    (void)memberText(QString::fromUtf8(bytes), QStringLiteral("success"));
    return 0;
}
