#include "catalog_import.h"

#include "csv.h"
#include "shop_api.h"

#include <cstdlib>
#include <stdexcept>

namespace {

bool isPrice(const std::string& text) {
    if (text.empty())
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && value >= 0 && value <= 999999;
}

bool isUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const size_t length = byte < 0x80           ? 1
                              : (byte >> 5) == 0x6  ? 2
                              : (byte >> 4) == 0xE  ? 3
                              : (byte >> 3) == 0x1E ? 4
                                                    : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace

size_t importCatalog(Store& store, std::istream& input) {
    const auto import = store.importCatalog();
    size_t imported = 0;
    std::string line;
    for (int number = 1; std::getline(input, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        if (line.empty() || (number == 1 && line == "barcode,name,guige,price"))
            continue;
        const auto fields = parseCsvLine(line);
        const auto bad = [&](const std::string& why) {
            return std::runtime_error("line " + std::to_string(number) + ": " + why);
        };
        if (!isUtf8(line))
            throw bad("not UTF-8");
        if (!fields || fields->size() != 4)
            throw bad("expected barcode,name,guige,price");
        const auto& f = *fields;
        if (f[0].empty() || f[0].size() > ShopApi::kMaxBarcode)
            throw bad("barcode missing or too long");
        if (f[1].size() > ShopApi::kMaxName * 4 || f[2].size() > ShopApi::kMaxText * 4)
            throw bad("name or guige too long");
        if (!isPrice(f[3]))
            throw bad("price is not a number from 0 to 999999");
        import->add({f[0], f[1], f[2], f[3]});
        ++imported;
    }
    import->commit();
    return imported;
}
