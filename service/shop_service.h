#pragma once

#include <QString>

#include <optional>

// The shop service's four messages: where they go, what they carry, how their replies
// are judged.
namespace ShopService {

inline constexpr auto kLoginPath = "/app/shop/login";
inline constexpr auto kSearchPath = "/sh/code/search";
inline constexpr auto kGoodsAddPath = "/app/goods/add";
inline constexpr auto kStocktakePath = "/push/msg/check_goods";

// The service URL of an endpoint: the base address followed by the path.
QString endpointUrl(const QString& baseAddress, const char* path);

QString loginRequest(const QString& shopId, const QString& password);
QString searchRequest(const QString& barcode);

struct GoodsRecord {
    QString barcode;
    QString name;
    QString goodsNo;
    QString price;
    QString price2;
    QString amount;
    QString guige;
};
QString goodsAddRequest(const QString& shopId, const GoodsRecord& record);
QString stocktakeRequest(const QString& shopId, const QString& barcode, const QString& amount);

enum class Outcome {
    Success,  // the value text of "success" is exactly "true"
    Refused,  // a reply that is not that
    NoAnswer, // the empty reply: the request failed
};
Outcome judge(const QString& reply);

// The search reply is a hit when it holds the characters "true" anywhere.
bool isSearchHit(const QString& reply);

// Barcodes lose leading and trailing spaces and control characters (up to U+0020).
QString trimBarcode(const QString& text);

// A price value as the service expects it (general format, user's decimal separator).
QString priceText(double value);

} // namespace ShopService

namespace ShopService {

// What a search hit carries: the value texts of the members present. Nothing on a miss.
struct SearchResult {
    std::optional<QString> name;
    std::optional<QString> guige;
    std::optional<QString> price;
};
std::optional<SearchResult> searchResult(const QString& reply);

} // namespace ShopService
