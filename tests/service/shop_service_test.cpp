/*
 * Pins down the exact texts ShopService writes for its requests and URLs. It also checks how reply
 * texts are judged and how barcodes and prices are written, each by a literal expected string. The
 * free functions are called directly, with no server or event loop.
 */
#include "shop_service.h"

#include <gtest/gtest.h>

namespace {

using namespace ShopService;

TEST(ShopService, RequestsCarryTheirMembersInOrder) {
    // An empty shop id and password drop those members, but "fendian" is still written as "0". A
    // non-empty shop id keeps its spaces, and the password's quote comes out escaped.
    EXPECT_EQ(loginRequest("", ""), QStringLiteral(R"({"fendian":"0"})"));
    EXPECT_EQ(loginRequest(" 7 ", "p\"w"),
              QStringLiteral(R"({"shopid":" 7 ","fendian":"0","password":"p\"w"})"));
    EXPECT_EQ(searchRequest("6901234567892"), QStringLiteral(R"({"barcode":"6901234567892"})"));
    EXPECT_EQ(
        goodsAddRequest("1", {"b", "n", "g", "0", "0", "", "s"}),
        QStringLiteral(R"({"shopid":"1","fendian":"0","barcode":"b","name":"n","goods_no":"g",)"
                       R"("price":"0","price2":"0","guige":"s"})"));
    EXPECT_EQ(stocktakeRequest("1", "", ""),
              QStringLiteral(R"({"shopid":"1","fendian":"0","rows":[{}]})"));
    EXPECT_EQ(endpointUrl("https://shop.example/", kLoginPath),
              QStringLiteral("https://shop.example/app/shop/login"));
}

TEST(ShopService, JudgesReplies) {
    EXPECT_EQ(judge(""), Outcome::NoAnswer);
    EXPECT_EQ(judge(R"({"success":true})"), Outcome::Success);
    // Only a JSON true counts as success. The string "true " and text that is not JSON both come
    // out Refused, while an empty reply is NoAnswer.
    EXPECT_EQ(judge(R"({"success":"true "})"), Outcome::Refused);
    EXPECT_EQ(judge("<html>"), Outcome::Refused);
    EXPECT_TRUE(isSearchHit(R"({"msg":"untrue"})"));
    EXPECT_FALSE(isSearchHit(R"({"success":TRUE})"));
    // A null member comes back as the text "null", an absent one as nothing, and the number 12.50
    // as "12.5".
    const auto hit = searchResult(R"({"success":true,"guige":null,"price":12.50})");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->name, std::nullopt);
    EXPECT_EQ(hit->guige, QStringLiteral("null"));
    EXPECT_EQ(hit->price, QStringLiteral("12.5"));
}

TEST(ShopService, TrimsBarcodesAndWritesPrices) {
    EXPECT_EQ(trimBarcode(QStringLiteral("\t 69 01\r\n")), QStringLiteral("69 01"));
    EXPECT_EQ(trimBarcode(QStringLiteral("\x01\x1F")), QString());
    EXPECT_EQ(priceText(0.00005), QStringLiteral("5E-5"));
    EXPECT_EQ(priceText(999999), QStringLiteral("999999"));
    EXPECT_EQ(priceText(12.5), QStringLiteral("12.5"));
}

} // namespace
