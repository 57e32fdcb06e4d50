#include "shop_api.h"

#include "event_log.h"
#include "field_rules.h"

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

// Exactly one JSON object with only whitespace after it. A raw NUL byte is never valid JSON,
// and the parser would take it for the end of the text.
Document parseObject(const std::string& body) {
    if (body.find('\0') != std::string::npos)
        throw Refusal("request is not a JSON object");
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
    // "\u0000" is valid JSON, but a text with a NUL in it cannot be kept as sent by every
    // store: refused on all of them alike.
    if (value.find('\0') != std::string::npos)
        throw Refusal(std::string(name) + " holds a NUL character");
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

// A stock-in or a count without a number is a clerk's slip that nobody would see until the
// owner's stocktake could not be worked out: it is refused while the clerk is still there.
std::string amount(const Value& object) {
    std::string value = requiredText(object, "amount", ShopApi::kMaxText);
    if (!isDecimal(value))
        throw Refusal("amount is not a number");
    return value;
}

// The reply to a failed request: a refusal says why, anything else is logged with its cause
// and answered without details.
ShopApi::Reply failureReply(const std::string& path, const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Refusal& refusal) {
        return refused(refusal.what());
    } catch (const Store::UnknownShop& unknown) {
        return refused(unknown.what());
    } catch (const std::exception& error) {
        logRepeatable("internal error on " + path + ": " + error.what());
    } catch (...) {
        logRepeatable("internal error on " + path);
    }
    return {500, replyText(false, {{"message", "internal error"}})};
}

} // namespace

ShopApi::ShopApi(StorePool& reads, WriteQueue& writes, ShopLogin& login)
    : reads_(reads), writes_(writes), login_(login) {}

void ShopApi::handle(const std::string& path, const std::string& body, const std::string& client,
                     const Answer& answer) {
    try {
        if (path == "/app/shop/login")
            return login(body, client, answer);
        if (path == "/sh/code/search")
            return answer(search(body));
        if (path == "/app/goods/add")
            return addGoods(body, answer);
        if (path == "/push/msg/check_goods")
            return checkGoods(body, answer);
        answer({404, replyText(false)});
    } catch (...) {
        answer(failureReply(path, std::current_exception()));
    }
}

void ShopApi::login(const std::string& body, const std::string& client, const Answer& answer) {
    const Document request = parseObject(body);
    const std::string shopId = requiredText(request, "shopid", kMaxText);
    const std::string password = text(request, "password", kMaxText);
    login_.check(shopId, password, client, [answer](ShopLogin::Outcome outcome) {
        switch (outcome) {
        case ShopLogin::Outcome::LockedOut:
            return answer(refused(ShopLogin::kLockedOutText));
        case ShopLogin::Outcome::Refused:
            return answer(refused(ShopLogin::kRefusedText));
        case ShopLogin::Outcome::Busy:
            return answer(refused(ShopLogin::kBusyText));
        case ShopLogin::Outcome::Accepted:
            break;
        }
        answer({200, replyText(true)});
    });
}

ShopApi::Reply ShopApi::search(const std::string& body) {
    const Document request = parseObject(body);
    const std::string barcode = requiredText(request, "barcode", kMaxBarcode);
    const std::optional<Store::CatalogEntry> found = reads_.borrow()->findGoods(barcode);
    // A miss must not hold the characters "true" anywhere: the tool tests for them.
    if (!found)
        return {200, replyText(false)};
    return {
        200,
        replyText(true, {{"name", found->name}, {"guige", found->guige}, {"price", found->price}})};
}

void ShopApi::addGoods(const std::string& body, const Answer& answer) {
    const Document request = parseObject(body);
    const std::string shopId = requiredText(request, "shopid", kMaxText);
    Store::Goods goods{requiredText(request, "barcode", kMaxBarcode),
                       text(request, "name", kMaxName),
                       text(request, "goods_no", kMaxText),
                       text(request, "price", kMaxText),
                       text(request, "price2", kMaxText),
                       amount(request),
                       text(request, "guige", kMaxText)};
    store("/app/goods/add", shopId, std::move(goods), answer);
}

void ShopApi::checkGoods(const std::string& body, const Answer& answer) {
    const Document request = parseObject(body);
    const std::string shopId = requiredText(request, "shopid", kMaxText);
    const auto rows = request.FindMember("rows");
    if (rows == request.MemberEnd() || !rows->value.IsArray() || rows->value.Empty())
        throw Refusal("rows are missing");
    std::vector<Store::Count> counts;
    for (const Value& row : rows->value.GetArray()) {
        if (!row.IsObject())
            throw Refusal("a row is not an object");
        counts.push_back({requiredText(row, "barcode", kMaxBarcode), amount(row), {}});
    }
    store("/push/msg/check_goods", shopId, std::move(counts), answer);
}

void ShopApi::store(const std::string& path, std::string shopId, WriteQueue::Record record,
                    const Answer& answer) {
    // The writer checks the shop inside the record's own transaction: no read beforehand.
    writes_.submit(std::move(shopId), std::move(record), [path, answer](std::exception_ptr error) {
        answer(error ? failureReply(path, error) : Reply{200, replyText(true)});
    });
}
