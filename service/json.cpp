/*
 * Builds compact request text from JsonObject trees with RapidJSON's writer, and reads replies
 * with a hand-written recursive-descent Reader that fills JsonValue trees. Writing walks members
 * in the order they were added and recurses into each row of an array member. Reading starts at
 * document(), which dispatches through readValue to the object, array, string, number and literal
 * readers, all moving one shared position forward over the byte array. valueText and memberText
 * then turn a parsed value into the text callers compare, with numbers rewritten by numberText.
 */
#include "json.h"

#include "number_text.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <cstdlib>

// ---- writing ---------------------------------------------------------------------------

JsonObject& JsonObject::addText(const QString& name, const QString& value) {
    // Both must be non-empty, so addText("code", "") adds nothing and the member is absent from
    // the text; array members are kept even with no rows.
    if (!name.isEmpty() && !value.isEmpty())
        members_.push_back({name, value});
    return *this;
}

JsonObject& JsonObject::addArray(const QString& name, Rows rows) {
    members_.push_back({name, std::move(rows)});
    return *this;
}

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void writeString(Writer& writer, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The explicit length gives the writer the exact UTF-8 byte count instead of relying on a
    // terminator.
    writer.String(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()));
}

void writeObject(Writer& writer, const JsonObject& object) {
    writer.StartObject();
    for (const auto& member : object.members()) {
        const QByteArray name = member.name.toUtf8();
        writer.Key(name.constData(), static_cast<rapidjson::SizeType>(name.size()));
        // A member holds either text or rows; anything that is not text is written as an array
        // whose elements are objects, each written by this same function.
        if (const auto* text = std::get_if<QString>(&member.value)) {
            writeString(writer, *text);
        } else {
            writer.StartArray();
            for (const auto& row : std::get<JsonObject::Rows>(member.value))
                writeObject(writer, row);
            writer.EndArray();
        }
    }
    writer.EndObject();
}

} // namespace

QString JsonObject::toText() const {
    rapidjson::StringBuffer buffer;
    // A plain Writer adds no indentation, so the result is compact with no spaces between tokens.
    Writer writer(buffer);
    writeObject(writer, *this);
    return QString::fromUtf8(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
}

// ---- reading ---------------------------------------------------------------------------
//
// A reader of our own: the replies may hold raw control characters inside strings, which
// must be taken as they are, and RapidJSON refuses them. Nesting is capped so that a
// hostile reply cannot exhaust the stack; deeper text counts as unreadable.

namespace {

constexpr int kMaxDepth = 256;

class Reader {
public:
    explicit Reader(const QByteArray& utf8) : data_(utf8) {}

    std::optional<JsonValue> document() {
        // A UTF-8 byte-order mark is stepped over before the value.
        if (data_.startsWith("\xEF\xBB\xBF"))
            pos_ = 3;
        skipWhitespace();
        JsonValue value;
        if (!readValue(value, 0))
            return std::nullopt;
        // Only a container may be followed by whitespace; for a scalar reply such as "5 " the
        // trailing space is left unread, so the position check below fails and nothing is
        // returned.
        const bool container =
            value.kind == JsonValue::Kind::Object || value.kind == JsonValue::Kind::Array;
        if (container)
            skipWhitespace();
        // Any leftover bytes, such as a second value after the first, make the whole document
        // unreadable.
        if (pos_ != data_.size())
            return std::nullopt;
        return value;
    }

private:
    // Held by reference, so the byte array must outlive the reader; parseJson makes and uses the
    // reader within one expression.
    const QByteArray& data_;
    qsizetype pos_ = 0;

    bool atEnd() const { return pos_ >= data_.size(); }
    // Returning a zero byte at the end lets every switch and comparison treat end of input as an
    // unexpected character, with no separate check.
    char peek() const { return atEnd() ? '\0' : data_.at(pos_); }

    void skipWhitespace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n'))
            ++pos_;
    }

    bool consume(const char* literal) {
        const qsizetype length = qstrlen(literal);
        // mid stops at the end of the data, so a cut-off literal such as "tru" compares unequal
        // and fails.
        if (data_.mid(pos_, length) != literal)
            return false;
        pos_ += length;
        return true;
    }

    bool readValue(JsonValue& value, int depth) {
        // The outermost value is depth 0, so a container at depth 256 is still read, and anything
        // nested one level deeper makes the whole parse fail.
        if (depth > kMaxDepth)
            return false;
        switch (peek()) {
        case '{':
            return readObject(value, depth);
        case '[':
            return readArray(value, depth);
        case '"':
            value.kind = JsonValue::Kind::String;
            return readString(value.text);
        case 't':
            value.kind = JsonValue::Kind::True;
            return consume("true");
        case 'f':
            value.kind = JsonValue::Kind::False;
            return consume("false");
        case 'n':
            value.kind = JsonValue::Kind::Null;
            return consume("null");
        // Anything else, end of input included, is tried as a number, so empty input fails in
        // readNumber for lack of digits.
        default:
            value.kind = JsonValue::Kind::Number;
            return readNumber(value.text);
        }
    }

    bool readObject(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Object;
        // Steps over the opening brace that readValue peeked.
        ++pos_;
        skipWhitespace();
        if (peek() == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            skipWhitespace();
            QString name;
            // Member names must be quoted strings; a trailing comma, as in {"a":1,}, reaches the
            // closing brace here and fails.
            if (peek() != '"' || !readString(name))
                return false;
            skipWhitespace();
            if (peek() != ':')
                return false;
            ++pos_;
            skipWhitespace();
            JsonValue member;
            if (!readValue(member, depth + 1))
                return false;
            // Duplicate names are all kept in text order; member() later finds the first.
            value.members.push_back({std::move(name), std::move(member)});
            skipWhitespace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() != '}')
                return false;
            ++pos_;
            return true;
        }
    }

    bool readArray(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Array;
        ++pos_;
        skipWhitespace();
        if (peek() == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            skipWhitespace();
            JsonValue element;
            // A trailing comma, as in [1,], sends the closing bracket to readNumber, which fails.
            if (!readValue(element, depth + 1))
                return false;
            value.elements.push_back(std::move(element));
            skipWhitespace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() != ']')
                return false;
            ++pos_;
            return true;
        }
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool readString(QString& out) {
        ++pos_; // opening quote
        // Plain bytes are gathered as a run and decoded from UTF-8 in one step at each escape or
        // at the closing quote, so a multi-byte character is never split.
        qsizetype runStart = pos_;
        auto flushRun = [&] {
            out += QString::fromUtf8(data_.constData() + runStart, pos_ - runStart);
        };
        while (!atEnd()) {
            const char c = data_.at(pos_);
            if (c == '"') {
                flushRun();
                ++pos_;
                return true;
            }
            if (c != '\\') {
                ++pos_; // raw control characters are taken as they are
                continue;
            }
            flushRun();
            ++pos_;
            if (atEnd())
                return false;
            const char escape = data_.at(pos_++);
            switch (escape) {
            case '"':
                out += QLatin1Char('"');
                break;
            case '\\':
                out += QLatin1Char('\\');
                break;
            case '/':
                out += QLatin1Char('/');
                break;
            case 'b':
                out += QLatin1Char('\b');
                break;
            case 'f':
                out += QLatin1Char('\f');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'u': {
                if (pos_ + 4 > data_.size())
                    return false;
                char16_t unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexDigit(data_.at(pos_ + i));
                    if (digit < 0)
                        return false;
                    unit = static_cast<char16_t>(unit * 16 + digit);
                }
                pos_ += 4;
                out += QChar(unit);
                break;
            }
            // Any other escape letter, such as \x, makes the string unreadable.
            default:
                return false;
            }
            // The next raw run starts just after the escape handled above.
            runStart = pos_;
        }
        // Reaching the end without a closing quote fails.
        return false;
    }

    bool readDigits() {
        const qsizetype start = pos_;
        while (!atEnd() && peek() >= '0' && peek() <= '9')
            ++pos_;
        // True only when at least one digit was read.
        return pos_ > start;
    }

    bool readNumber(QString& out) {
        const qsizetype start = pos_;
        if (peek() == '-')
            ++pos_;
        // A leading zero is taken alone: in "012" the number ends after the 0, and the remaining
        // digits make the enclosing parse fail.
        if (peek() == '0') {
            ++pos_;
        } else if (!readDigits()) {
            return false;
        }
        if (peek() == '.') {
            ++pos_;
            if (!readDigits())
                return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-')
                ++pos_;
            if (!readDigits())
                return false;
        }
        // The number's exact spelling is kept; numberText converts it only when valueText asks.
        out = QString::fromLatin1(data_.constData() + start, pos_ - start);
        return true;
    }
};

QString numberText(const QString& written) {
    const QByteArray latin = written.toLatin1();
    // Integers of 12 characters or more without a decimal point are returned as whole numbers when
    // they fit a long long, so "123456789012" gives the same digits instead of going through a
    // double.
    if (written.size() >= 12 && !written.contains(QLatin1Char('.'))) {
        errno = 0;
        char* end = nullptr;
        const long long whole = std::strtoll(latin.constData(), &end, 10);
        // The text must be fully read and in range: "12345678901e5" stops at the e and
        // "99999999999999999999" sets ERANGE, so both fall through to the double path.
        if (errno == 0 && end == latin.constData() + latin.size())
            return QString::number(whole);
    }
    // Everything else, short integers included, goes through a double and formatGeneral with the
    // user's decimal separator.
    return formatGeneral(latin.toDouble(), regionalDecimalSeparator());
}

} // namespace

const JsonValue* JsonValue::member(const QString& name) const {
    // Linear search in text order, so the first of duplicate names wins and a missing name gives
    // null.
    for (const auto& [memberName, value] : members) {
        if (memberName == name)
            return &value;
    }
    return nullptr;
}

QString JsonValue::valueText() const {
    switch (kind) {
    case Kind::String:
        return text;
    case Kind::Number:
        return numberText(text);
    case Kind::True:
        return QStringLiteral("true");
    case Kind::False:
        return QStringLiteral("false");
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Object:
    case Kind::Array:
        break;
    }
    // Objects and arrays fall through to empty text.
    return {};
}

std::optional<JsonValue> parseJson(const QByteArray& utf8) {
    return Reader(utf8).document();
}

std::optional<JsonValue> parseJson(const QString& text) {
    return parseJson(text.toUtf8());
}

std::optional<QString> memberText(const QString& reply, const QString& name) {
    const auto value = parseJson(reply);
    // A reply that parses to an array or a scalar is treated the same as an unreadable one.
    if (!value || value->kind != JsonValue::Kind::Object)
        return std::nullopt;
    const JsonValue* member = value->member(name);
    if (!member)
        return std::nullopt;
    return member->valueText();
}
