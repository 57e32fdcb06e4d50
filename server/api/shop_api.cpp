#include "shop_api.h"

#include "password.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>
#include <stdexcept>

namespace {

using rapidjson::Document;
using rapidjson::Value;

// A request that cannot be served; its text goes back in the reply's "message".
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string replyText(bool success,
                      const std::vector<std::pair<const char*, std::string>>& members = {}) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("success");
    writer.Bool(success);
    for (const auto& [name, value] : members) {
        writer.Key(name);
        writer.String(value.data(), rapidjson::SizeType(value.size()));
    }
    writer.EndObject();
    return buffer.GetString();
}

ShopApi::Reply refused(const std::string& message) {
    return {200, replyText(false, {{"message", message}})};
}

size_t characterCount(const std::string& utf8) {
    size_t count = 0;
    for (const unsigned char byte : utf8)
        count += (byte & 0xC0) != 0x80;
    return count;
}

Document parseObject(const std::string& body) {
    Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag>(body.data(), body.size());
    if (document.HasParseError() || !document.IsObject())
        throw Refusal("request is not a JSON object");
    return document;
}

// A text member: absent gives the empty text; anything but a string is refused.
std::string text(const Value& object, const char* name, size_t limit) {
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd())
        return {};
    if (!member->value.IsString())
        throw Refusal(std::string(name) + " must be a string");
    std::string value(member->value.GetString(), member->value.GetStringLength());
    if (characterCount(value) > limit)
        throw Refusal(std::string(name) + " is too long");
    return value;
}

std::string requiredText(const Value& object, const char* name, size_t limit) {
    std::string value = text(object, name, limit);
    if (value.empty())
        throw Refusal(std::string(name) + " is missing");
    return value;
}

} // namespace

ShopApi::Reply ShopApi::handle(const std::string& path, const std::string& body) {
    try {
        if (path == "/app/shop/login")
            return login(body);
        if (path == "/sh/code/search")
            return search(body);
        if (path == "/app/goods/add")
            return addGoods(body);
        if (path == "/push/msg/check_goods")
            return checkGoods(body);
        return {404, replyText(false)};
    } catch (const Refusal& refusal) {
        return refused(refusal.what());
    } catch (const std::exception&) {
        return {500,
                replyText(false, {{"message", "internal error"}})}; // no details leave the service
    }
}

ShopApi::Reply ShopApi::login(const std::string& body) {
    const Document request = parseObject(body);
    const std::string shopId = requiredText(request, "shopid", kMaxText);
    const std::string password = text(request, "password", kMaxText);
    const auto now = LoginThrottle::Clock::now();
    if (throttle_.isLocked(shopId, now))
        return refused("登录失败次数过多，请10分钟后再试");
    std::optional<std::string> hash;
    {
        std::lock_guard lock(storeMutex_);
        hash = store_.passwordHash(shopId);
    }
    if (!hash || !verifyPassword(*hash, password)) {
        throttle_.recordFailure(shopId, now);
        return refused("店铺ID或密码错误");
    }
    throttle_.recordSuccess(shopId);
    return {200, replyText(true)};
}

ShopApi::Reply ShopApi::search(const std::string& body) {
    const Document request = parseObject(body);
    const std::string barcode = requiredText(request, "barcode", kMaxBarcode);
    std::optional<Store::CatalogEntry> found;
    {
        std::lock_guard lock(storeMutex_);
        found = store_.findGoods(barcode);
    }
    // A miss must not hold the characters "true" anywhere: the tool tests for them.
    if (!found)
        return {200, replyText(false)};
    return {
        200,
        replyText(true, {{"name", found->name}, {"guige", found->guige}, {"price", found->price}})};
}

ShopApi::Reply ShopApi::addGoods(const std::string& body) {
    const Document request = parseObject(body);
    const std::string shopId = requiredText(request, "shopid", kMaxText);
    Store::Goods goods{requiredText(request, "barcode", kMaxBarcode),
                       text(request, "name", kMaxName),
                       text(request, "goods_no", kMaxText),
                       text(request, "price", kMaxText),
                       text(request, "price2", kMaxText),
                       text(request, "amount", kMaxText),
                       text(request, "guige", kMaxText)};
    std::lock_guard lock(storeMutex_);
    if (!store_.shopExists(shopId))
        throw Refusal("unknown shop");
    store_.saveGoods(shopId, goods);
    return {200, replyText(true)};
}

ShopApi::Reply ShopApi::checkGoods(const std::string& body) {
    const Document request = parseObject(body);
    const std::string shopId = requiredText(request, "shopid", kMaxText);
    const auto rows = request.FindMember("rows");
    if (rows == request.MemberEnd() || !rows->value.IsArray() || rows->value.Empty())
        throw Refusal("rows are missing");
    std::vector<Store::Count> counts;
    for (const Value& row : rows->value.GetArray()) {
        if (!row.IsObject())
            throw Refusal("a row is not an object");
        counts.push_back(
            {requiredText(row, "barcode", kMaxBarcode), text(row, "amount", kMaxText), {}});
    }
    std::lock_guard lock(storeMutex_);
    if (!store_.shopExists(shopId))
        throw Refusal("unknown shop");
    store_.appendCounts(shopId, counts);
    return {200, replyText(true)};
}
