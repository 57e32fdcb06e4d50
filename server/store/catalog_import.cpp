#include "catalog_import.h"

#include "csv.h"
#include "field_rules.h"
#include "shop_api.h"

#include <cstdlib>
#include <stdexcept>

namespace {

bool isPrice(const std::string& text) {
    if (!isDecimal(text))
        return false;
    const double value = std::strtod(text.c_str(), nullptr);
    return value >= 0 && value <= 999999;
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

const char* catalogProblemText(CatalogProblem problem) {
    switch (problem) {
    case CatalogProblem::NotUtf8:
        return "not UTF-8";
    case CatalogProblem::NotFourFields:
        return "expected barcode,name,guige,price";
    case CatalogProblem::BadBarcode:
        return "barcode missing or too long";
    case CatalogProblem::TooLong:
        return "name or guige too long";
    case CatalogProblem::BadPrice:
        break;
    }
    return "price is not a number from 0 to 999999";
}

CatalogImportError::CatalogImportError(int line, CatalogProblem problem)
    : std::runtime_error("line " + std::to_string(line) + ": " + catalogProblemText(problem)),
      line(line), problem(problem) {}

std::optional<CatalogProblem> catalogEntryProblem(const Store::CatalogEntry& entry) {
    if (!isUtf8(entry.barcode) || !isUtf8(entry.name) || !isUtf8(entry.guige) ||
        !isUtf8(entry.price))
        return CatalogProblem::NotUtf8;
    if (entry.barcode.empty() || entry.barcode.size() > ShopApi::kMaxBarcode)
        return CatalogProblem::BadBarcode;
    if (entry.name.size() > ShopApi::kMaxName * 4 || entry.guige.size() > ShopApi::kMaxText * 4)
        return CatalogProblem::TooLong;
    if (!isPrice(entry.price))
        return CatalogProblem::BadPrice;
    return std::nullopt;
}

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
        if (!isUtf8(line))
            throw CatalogImportError(number, CatalogProblem::NotUtf8);
        if (!fields || fields->size() != 4)
            throw CatalogImportError(number, CatalogProblem::NotFourFields);
        const Store::CatalogEntry entry{(*fields)[0], (*fields)[1], (*fields)[2], (*fields)[3]};
        if (const auto problem = catalogEntryProblem(entry))
            throw CatalogImportError(number, *problem);
        import->add(entry);
        ++imported;
    }
    import->commit();
    return imported;
}
