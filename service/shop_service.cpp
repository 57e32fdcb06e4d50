/*
 * Builds the four request bodies through JsonObject with fixed member names; each body except the
 * search's carries the shop id and the same "fendian" text. Replies are read by member text: judge
 * maps a reply to an outcome, and searchResult takes three members of a hit. Base addresses,
 * barcodes and prices are normalised before they are sent.
 */
#include "shop_service.h"

#include "json.h"
#include "number_text.h"

namespace ShopService {

namespace {
const QString kFendian = QStringLiteral("0");
}

QString endpointUrl(const QString& baseAddress, const char* path) {
    QString base = baseAddress;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1String(path);
}

QString loginRequest(const QString& shopId, const QString& password) {
    return JsonObject()
        .addText(QStringLiteral("shopid"), shopId)
        .addText(QStringLiteral("fendian"), kFendian)
        .addText(QStringLiteral("password"), password)
        .toText();
}

QString searchRequest(const QString& barcode) {
    return JsonObject().addText(QStringLiteral("barcode"), barcode).toText();
}

QString goodsAddRequest(const QString& shopId, const GoodsRecord& record) {
    return JsonObject()
        .addText(QStringLiteral("shopid"), shopId)
        .addText(QStringLiteral("fendian"), kFendian)
        .addText(QStringLiteral("barcode"), record.barcode)
        .addText(QStringLiteral("name"), record.name)
        .addText(QStringLiteral("goods_no"), record.goodsNo)
        .addText(QStringLiteral("price"), record.price)
        .addText(QStringLiteral("price2"), record.price2)
        .addText(QStringLiteral("amount"), record.amount)
        .addText(QStringLiteral("guige"), record.guige)
        .toText();
}

QString stocktakeRequest(const QString& shopId, const QString& barcode, const QString& amount) {
    JsonObject row;
    // The stocktake sends its barcode and amount as the one row of a "rows" array, not as
    // top-level members.
    row.addText(QStringLiteral("barcode"), barcode).addText(QStringLiteral("amount"), amount);
    return JsonObject()
        .addText(QStringLiteral("shopid"), shopId)
        .addText(QStringLiteral("fendian"), kFendian)
        .addArray(QStringLiteral("rows"), {row})
        .toText();
}

Outcome judge(const QString& reply) {
    if (reply.isEmpty())
        return Outcome::NoAnswer;
    // An empty reply is a failed request, not a refusal; a non-empty reply is refused unless its
    // success text is exactly "true".
    return memberText(reply, QStringLiteral("success")) == QStringLiteral("true")
               ? Outcome::Success
               : Outcome::Refused;
}

bool isSearchHit(const QString& reply) {
    return reply.contains(QLatin1String("true"));
}

QString trimBarcode(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Code units up to U+0020 count as blanks, so a scanner's tab, CR or LF is cut at either end;
    // a text made only of them becomes empty.
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString priceText(double value) {
    return formatGeneral(value, regionalDecimalSeparator());
}

} // namespace ShopService

namespace ShopService {

std::optional<SearchResult> searchResult(const QString& reply) {
    if (!isSearchHit(reply))
        return std::nullopt;
    return SearchResult{memberText(reply, QStringLiteral("name")),
                        memberText(reply, QStringLiteral("guige")),
                        memberText(reply, QStringLiteral("price"))};
}

} // namespace ShopService
