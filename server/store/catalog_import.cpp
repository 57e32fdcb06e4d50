#include "catalog_import.h"

#include "field_rules.h"
#include "shop_api.h"
#include "text_encoding.h"

#include <cstdlib>
#include <string_view>

namespace {

bool isPrice(const std::string& text) {
    if (!isDecimal(text))
        return false;
    const double value = std::strtod(text.c_str(), nullptr);
    return value >= 0 && value <= 999999;
}

// "6.90123E+12": what a spreadsheet shows, and then saves, for a long barcode in a cell that it
// took for a number; the digits it dropped are lost. Only a plus sign makes the form: a code
// such as "12E45" can be a real barcode.
bool isExponentForm(std::string_view text) {
    const size_t e = text.find_first_of("eE");
    if (e == std::string_view::npos || text.substr(e + 1, 1) != "+")
        return false;
    const std::string_view mantissa = text.substr(0, e), exponent = text.substr(e + 2);
    return isDecimal(mantissa) && !mantissa.starts_with('-') && !exponent.empty() &&
           exponent.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

std::optional<CatalogProblem> catalogEntryProblem(const Store::CatalogEntry& entry) {
    if (!isUtf8Text(entry.barcode) || !isUtf8Text(entry.name) || !isUtf8Text(entry.guige) ||
        !isUtf8Text(entry.price))
        return CatalogProblem::NotText;
    if (isExponentForm(entry.barcode))
        return CatalogProblem::ExponentBarcode;
    if (entry.barcode.empty() || entry.barcode.size() > ShopApi::kMaxBarcode)
        return CatalogProblem::BadBarcode;
    if (entry.name.size() > ShopApi::kMaxName * 4 || entry.guige.size() > ShopApi::kMaxText * 4)
        return CatalogProblem::TooLong;
    if (!isPrice(entry.price))
        return CatalogProblem::BadPrice;
    return std::nullopt;
}

size_t importCatalog(Store& store, std::istream& input) {
    // Its first reading, which tells the encoding, runs before the import's transaction opens.
    CatalogFile file(input);
    const auto import = store.importCatalog();
    size_t imported = 0;
    while (const auto entry = file.next()) {
        if (const auto problem = catalogEntryProblem(*entry))
            throw CatalogImportError(file.line(), *problem);
        import->add(*entry);
        ++imported;
    }
    import->commit();
    return imported;
}
