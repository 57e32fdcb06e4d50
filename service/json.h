#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

// A request object in the JSON text form the shop service reads: compact, members in
// the order added, and a text member with an empty name or value left out.
class JsonObject {
public:
    using Rows = std::vector<JsonObject>;
    struct Member {
        QString name;
        std::variant<QString, Rows> value;
    };

    JsonObject& addText(const QString& name, const QString& value);
    JsonObject& addArray(const QString& name, Rows rows);

    const std::vector<Member>& members() const { return members_; }
    QString toText() const;

private:
    std::vector<Member> members_;
};

struct JsonMember;

// A parsed reply value. Objects keep every member in text order, duplicates included;
// member() returns the first occurrence of a name.
class JsonValue {
public:
    enum class Kind { String, Number, True, False, Null, Object, Array };

    Kind kind = Kind::Null;
    QString text; // a string's characters, or a number as written
    std::vector<JsonMember> members;
    std::vector<JsonValue> elements;

    const JsonValue* member(const QString& name) const;
    // The text the operations compare and show: strings as they are, literals by name,
    // numbers in general format with the user's decimal separator, containers empty.
    QString valueText() const;
};

struct JsonMember {
    QString name;
    JsonValue value;
};

// Reads exactly one JSON value (after an optional byte-order mark and whitespace).
// Anything unreadable, or anything but whitespace after an object or array, gives nothing.
std::optional<JsonValue> parseJson(const QString& text);
std::optional<JsonValue> parseJson(const QByteArray& utf8);

// The value text of a top-level member, or nothing when the reply is no object or lacks it.
std::optional<QString> memberText(const QString& reply, const QString& name);
